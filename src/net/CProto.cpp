#include "net/CProto.h"

#include <bit>
#include <cstring>

#include "common/BuildConfig.h"

namespace moon::Client {

namespace {

constexpr std::size_t TABLE_SIZE = 128;

struct WireTable {
    std::array<std::int32_t, TABLE_SIZE> mask{};
    std::int64_t seedModulus = 0;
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
        }
        read.seedModulus = modulus->get<std::int64_t>();
        read.valid = read.seedModulus > 0;
        return read;
    }();
    if (!table.valid) throw WireError("the build configuration has no wire scramble table and seed modulus");
    return table;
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

}  // namespace

std::int32_t CProto::MaskEntry(std::int64_t k) {
    if (k < 0) throw WireError("negative scramble table index " + std::to_string(k));
    return Table().mask[static_cast<std::size_t>(k % TABLE_SIZE)];
}

std::int64_t CProto::SeedModulus() { return Table().seedModulus; }

std::uint16_t CProto::Seed(std::int32_t sendID) {
    // The square of any 32-bit number fits 64 bits exactly.
    const std::int64_t square = std::int64_t{sendID} * sendID;
    return static_cast<std::uint16_t>((square % SeedModulus()) & 0xFFFF);
}

Bytes CProto::WrapperBytes(std::span<const std::uint8_t> payload, std::int32_t sendID) {
    if (payload.size() > MAX_PAYLOAD) {
        throw WireError("a payload of " + std::to_string(payload.size()) + " bytes does not fit a frame");
    }
    if (sendID < 0) throw WireError("negative sequence number " + std::to_string(sendID));
    Bytes frame(payload.size() + PackHeadSize + PackVerifySize);
    WriteBigEndian16(frame.data(), static_cast<std::uint32_t>(payload.size() + PackVerifySize));
    if (!payload.empty()) std::memcpy(frame.data() + 4, payload.data(), payload.size());
    enc(frame, sendID);
    return frame;
}

std::span<std::uint8_t> CProto::enc(std::span<std::uint8_t> frame, std::int32_t sendID) {
    const WireTable& table = Table();
    if (sendID < 0) throw WireError("negative sequence number " + std::to_string(sendID));
    // The sum only matters modulo 65536, which unsigned arithmetic keeps exactly.
    std::uint32_t sum = Seed(sendID);
    std::size_t k = static_cast<std::size_t>(sendID) % TABLE_SIZE;
    const std::size_t n = frame.size();
    std::size_t i = 4;
    for (; i + 1 < n; i += 2, k = (k + 1) % TABLE_SIZE) {
        const std::uint32_t v = (std::uint32_t{frame[i]} << 8) | frame[i + 1];
        WriteBigEndian16(&frame[i], v + static_cast<std::uint32_t>(table.mask[k]));
        sum += v;
    }
    if (i < n) {
        const std::uint8_t b = frame[i];
        frame[i] = static_cast<std::uint8_t>(b + static_cast<std::uint32_t>(table.mask[k]));
        sum += b;
    }
    if (n >= 4) WriteBigEndian16(&frame[2], sum);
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
    // The frame is handed on as a copy of its own: the buffer moves on below it.
    const Bytes frame(buffer.begin() + PackHeadSize, buffer.begin() + PackHeadSize + length);
    recvLen -= length + PackHeadSize;
    std::memmove(buffer.data(), buffer.data() + length + PackHeadSize, static_cast<std::size_t>(recvLen));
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
