#include "net/CProto.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/BuildConfig.h"

namespace moon::Client {

namespace {

constexpr std::size_t TABLE_SIZE = 128;

struct WireTable {
    std::array<std::int32_t, TABLE_SIZE> mask{};
    // The entries' low 16 bits, twice over, so a run of up to TABLE_SIZE pairs from
    // any k reads them without wrapping.
    std::array<std::uint16_t, 2 * TABLE_SIZE> pairMask{};
    std::int64_t seedModulus = 0;
    // ceil(2^128 / seedModulus): the modulus as a multiplication (below), since a frame
    // is otherwise as quick as the division its seed needs.
    unsigned __int128 seedMagic = 0;
    bool valid = false;
};

// Read once from the build configuration; a configuration without a full table or a
// positive modulus builds no frame rather than frames the server cannot read.
const WireTable& Table() {
    static const WireTable table = [] {
        WireTable read;
        const auto* mask = BuildConfig::Get().Find({"wire", "scrambleTable"});
        const auto* modulus = BuildConfig::Get().Find({"wire", "seedModulus"});
        if (!mask || !mask->is_array() || mask->size() != TABLE_SIZE || !modulus || !modulus->is_number_integer()) {
            return read;
        }
        for (std::size_t i = 0; i < TABLE_SIZE; ++i) {
            const auto& entry = (*mask)[i];
            if (!entry.is_number_integer()) return read;
            const auto value = entry.get<std::int64_t>();
            if (value < INT32_MIN || value > INT32_MAX) return read;
            read.mask[i] = static_cast<std::int32_t>(value);
            read.pairMask[i] = read.pairMask[i + TABLE_SIZE] = static_cast<std::uint16_t>(value);
        }
        read.seedModulus = modulus->get<std::int64_t>();
        read.valid = read.seedModulus > 0;
        if (read.valid) read.seedMagic = ~static_cast<unsigned __int128>(0) / static_cast<std::uint64_t>(read.seedModulus) + 1;
        return read;
    }();
    if (!table.valid) throw WireError("the build configuration has no wire scramble table and seed modulus");
    return table;
}

// a mod the seed modulus, exactly, by multiplying with its reciprocal: the fraction part
// of a / d in 128-bit fixed point, times d, rounded down.
std::uint64_t Modulo(std::uint64_t a, const WireTable& table) {
    using U128 = unsigned __int128;
    const U128 fraction = table.seedMagic * a;
    const auto d = static_cast<std::uint64_t>(table.seedModulus);
    const U128 low = (static_cast<U128>(static_cast<std::uint64_t>(fraction)) * d) >> 64;
    const U128 high = static_cast<U128>(static_cast<std::uint64_t>(fraction >> 64)) * d;
    return static_cast<std::uint64_t>((low + high) >> 64);
}

void WriteBigEndian16(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v >> 8);
    at[1] = static_cast<std::uint8_t>(v);
}

template <class U>
auto BigEndianBytes(U bits) {
    std::array<std::uint8_t, sizeof(U)> bytes{};
    for (std::size_t i = 0; i < sizeof(U); ++i) {
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * (sizeof(U) - 1 - i)));
    }
    return bytes;
}

// Adds table entry k (from the sequence number on, one per pair) to each big-endian pair
// of `plain` and its low 8 bits to a trailing byte, into `out` (which may be `plain`:
// each pair is read before it is written); answers the verify field, the seed plus the
// sum of the plain values. The sum only matters modulo 65536, which unsigned
// arithmetic keeps exactly.
std::uint32_t Scramble(const std::uint8_t* plain, std::uint8_t* out, std::size_t n, std::int32_t sendID) {
    const WireTable& table = Table();
    std::uint32_t sum = CProto::Seed(sendID);
    std::size_t k = static_cast<std::size_t>(sendID) % TABLE_SIZE;
    // Runs of pairs against consecutive entries, a plain loop the compiler vectorises.
    for (std::size_t pairs = n / 2; pairs > 0;) {
        const std::size_t run = std::min(pairs, TABLE_SIZE);
        const std::uint16_t* mask = table.pairMask.data() + k;
        for (std::size_t j = 0; j < run; ++j) {
            std::uint16_t wire = 0;
            std::memcpy(&wire, plain + 2 * j, 2);
            const auto v = static_cast<std::uint16_t>(__builtin_bswap16(wire));
            sum += v;
            wire = __builtin_bswap16(static_cast<std::uint16_t>(v + mask[j]));
            std::memcpy(out + 2 * j, &wire, 2);
        }
        plain += 2 * run;
        out += 2 * run;
        pairs -= run;
        k = (k + run) % TABLE_SIZE;
    }
    if (n % 2 != 0) {
        const std::uint8_t b = *plain;
        *out = static_cast<std::uint8_t>(b + table.pairMask[k]);
        sum += b;
    }
    return sum;
}

}  // namespace

std::int32_t CProto::MaskEntry(std::int64_t k) {
    if (k < 0) throw WireError("negative scramble table index " + std::to_string(k));
    return Table().mask[static_cast<std::size_t>(k % TABLE_SIZE)];
}

std::int64_t CProto::SeedModulus() { return Table().seedModulus; }

std::uint16_t CProto::Seed(std::int32_t sendID) {
    // The square of any 32-bit number fits 64 bits exactly.
    const std::int64_t square = std::int64_t{sendID} * sendID;
    return static_cast<std::uint16_t>(Modulo(static_cast<std::uint64_t>(square), Table()) & 0xFFFF);
}

Bytes CProto::WrapperBytes(std::span<const std::uint8_t> payload, std::int32_t sendID) {
    Bytes frame;
    WrapperBytes(payload, sendID, frame);
    return frame;
}

void CProto::WrapperBytes(std::span<const std::uint8_t> payload, std::int32_t sendID, Bytes& frame) {
    if (payload.size() > MAX_PAYLOAD) {
        throw WireError("a payload of " + std::to_string(payload.size()) + " bytes does not fit a frame");
    }
    if (sendID < 0) throw WireError("negative sequence number " + std::to_string(sendID));
    frame.resize(payload.size() + PackHeadSize + PackVerifySize);
    WriteBigEndian16(frame.data(), static_cast<std::uint32_t>(payload.size() + PackVerifySize));
    WriteBigEndian16(frame.data() + 2, Scramble(payload.data(), frame.data() + 4, payload.size(), sendID));
}

std::span<std::uint8_t> CProto::enc(std::span<std::uint8_t> frame, std::int32_t sendID) {
    if (sendID < 0) throw WireError("negative sequence number " + std::to_string(sendID));
    // A frame shorter than its two fields has nothing to scramble and no verify field.
    std::span<std::uint8_t> body = frame.subspan(std::min<std::size_t>(frame.size(), 4));
    const std::uint32_t sum = Scramble(body.data(), body.data(), body.size(), sendID);
    if (frame.size() >= 4) WriteBigEndian16(&frame[2], sum);
    return frame;
}

int CProto::UnWrapperBytes(std::span<const std::uint8_t> buffer, int recvLen) {
    if (recvLen < 3 || buffer.size() < static_cast<std::size_t>(recvLen)) return -1;
    const int length = (int{buffer[0]} << 8) | buffer[1];
    return length + PackHeadSize <= recvLen ? length : -1;
}

int CProto::BytesToProto(std::span<std::uint8_t> buffer, std::uint8_t socketType, int& recvLen) {
    const int length = UnWrapperBytes(buffer, recvLen);
    if (length < 0) return static_cast<int>(PType::none);
    // The frame is handed on as a copy of its own, since the buffer moves on below it
    // (a listener may even read the same connection again); a game frame's copy fits
    // on the stack, a larger one goes to the heap.
    std::array<std::uint8_t, 512> small;
    Bytes large;
    std::span<std::uint8_t> frame = std::span(small).first(std::min<std::size_t>(length, small.size()));
    if (static_cast<std::size_t>(length) > small.size()) {
        large.resize(static_cast<std::size_t>(length));
        frame = large;
    }
    std::memcpy(frame.data(), buffer.data() + PackHeadSize, frame.size());
    recvLen -= length + PackHeadSize;
    std::memmove(buffer.data(), buffer.data() + length + PackHeadSize, static_cast<std::size_t>(recvLen));
    return Dispatch(frame, socketType);
}

int CProto::CutFrame(std::span<const std::uint8_t> buffer, std::uint8_t socketType, int& start, int recvLen) {
    const int length = UnWrapperBytes(buffer.subspan(static_cast<std::size_t>(start)), recvLen - start);
    if (length < 0) return static_cast<int>(PType::none);
    const auto frame = buffer.subspan(static_cast<std::size_t>(start + PackHeadSize), static_cast<std::size_t>(length));
    start += length + PackHeadSize;
    return Dispatch(frame, socketType);
}

int CProto::Dispatch(std::span<const std::uint8_t> frame, std::uint8_t socketType) {
    if (frame.empty()) return 0;
    const int type = frame[0];
    if (type == static_cast<int>(PType::pong) && HeartToc) HeartToc(frame, socketType);
    if (type == static_cast<int>(PType::buff) && ListenerToc) ListenerToc(frame, socketType);
    return type;
}

std::array<std::uint8_t, 2> CProto::BitConvertToBytes(std::int16_t v) {
    return BigEndianBytes(static_cast<std::uint16_t>(v));
}
std::array<std::uint8_t, 4> CProto::BitConvertToBytes(std::int32_t v) {
    return BigEndianBytes(static_cast<std::uint32_t>(v));
}
std::array<std::uint8_t, 8> CProto::BitConvertToBytes(std::int64_t v) {
    return BigEndianBytes(static_cast<std::uint64_t>(v));
}
std::array<std::uint8_t, 4> CProto::BitConvertToBytes(float v) { return BigEndianBytes(std::bit_cast<std::uint32_t>(v)); }
std::array<std::uint8_t, 8> CProto::BitConvertToBytes(double v) { return BigEndianBytes(std::bit_cast<std::uint64_t>(v)); }

}  // namespace moon::Client
