#include "game-server/UpstreamReader.h"

#include <exception>
#include <optional>

#include "net/CProto.h"

namespace moon::tools::game {

namespace {

using moon::Client::CProto;

constexpr std::uint8_t HEARTBEAT_TYPE = 5;

std::uint16_t BigEndian16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] << 8 | at[1]); }

}  // namespace

void UpstreamReader::Append(std::span<const std::uint8_t> bytes) {
    // Consumed bytes are dropped only when new ones arrive, so a read that completes
    // many frames moves the rest down once.
    if (m_start > 0) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
}

Upstream UpstreamReader::Next(std::int32_t sendID) {
    if (m_bad) return {.kind = UpstreamKind::Bad, .problem = "the connection has lost its framing"};
    const std::size_t available = buffered();
    if (available < 2) return {};
    const std::uint8_t* front = m_buffer.data() + m_start;
    const std::size_t length = BigEndian16(front);
    if (length == 0) {
        m_bad = true;
        return {.kind = UpstreamKind::Bad, .problem = "a frame of length 0"};
    }
    // Length 1 cannot be a scrambled frame (its verify field alone takes 2), so it is
    // the heartbeat or nothing.
    if (length == 1) {
        if (available < 3) return {};
        if (front[2] != HEARTBEAT_TYPE) {
            m_bad = true;
            return {.kind = UpstreamKind::Bad,
                    .problem = "a frame of length 1 with type " + std::to_string(front[2]) + ", not a heartbeat"};
        }
        m_start += 3;
        return {.kind = UpstreamKind::Heartbeat};
    }
    if (available < length + 2) return {};
    std::uint16_t expected = 0;
    std::optional<Bytes> payload;
    try {
        payload = Descramble({front, length + 2}, sendID, expected);
    } catch (const std::exception& error) {
        m_bad = true;
        return {.kind = UpstreamKind::Bad, .problem = std::string("cannot descramble: ") + error.what()};
    }
    if (!payload) {
        m_bad = true;
        return {.kind = UpstreamKind::Bad,
                .problem = "a frame of " + std::to_string(length - 2) + " payload bytes fails its verify field for " +
                           "sequence " + std::to_string(sendID) + " (sent " + std::to_string(BigEndian16(front + 2)) +
                           ", expected " + std::to_string(expected) + ")"};
    }
    m_start += length + 2;
    return {.kind = UpstreamKind::Frame, .payload = std::move(*payload)};
}

std::optional<Bytes> UpstreamReader::Descramble(std::span<const std::uint8_t> frame, std::int32_t sendID,
                                                std::uint16_t& verify) {
    // The client adds table entry k (k from the sequence number, one per pair) to each
    // big-endian pair, and to a trailing byte its low 8 bits; the verify field is the
    // seed plus the sum of the plain values. Unsigned arithmetic wraps exactly as the
    // 16- and 8-bit fields do.
    Bytes payload(frame.begin() + 4, frame.end());
    std::uint32_t sum = CProto::Seed(sendID);
    std::int64_t k = sendID;
    std::size_t i = 0;
    for (; i + 1 < payload.size(); i += 2, ++k) {
        const auto mask = static_cast<std::uint32_t>(CProto::MaskEntry(k));
        const std::uint32_t plain = (BigEndian16(&payload[i]) - mask) & 0xFFFF;
        payload[i] = static_cast<std::uint8_t>(plain >> 8);
        payload[i + 1] = static_cast<std::uint8_t>(plain);
        sum += plain;
    }
    if (i < payload.size()) {
        const auto mask = static_cast<std::uint32_t>(CProto::MaskEntry(k));
        payload[i] = static_cast<std::uint8_t>(payload[i] - mask);
        sum += payload[i];
    }
    verify = static_cast<std::uint16_t>(sum);
    if (verify != BigEndian16(frame.data() + 2)) return std::nullopt;
    return payload;
}

}  // namespace moon::tools::game
