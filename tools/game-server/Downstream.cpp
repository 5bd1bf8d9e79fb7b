/*
 * Builds the server's outgoing frames byte by byte. The connect and reconnect replies collect a
 * type byte and body and pass them to DownstreamFrame, which puts the length in front; the pong is
 * written out whole.
 */
#include "game-server/Downstream.h"

#include <cassert>

#include "net/CProto.h"

namespace moon::tools::game {

namespace {

// The client's own big-endian form of the number, as it reads it back.
void AppendBigEndian32(Bytes& out, std::int32_t value) {
    const auto bytes = moon::Client::CProto::BitConvertToBytes(value);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

Bytes DownstreamFrame(std::span<const std::uint8_t> typeAndBody) {
    assert(typeAndBody.size() <= 0xFFFF);
    Bytes frame;
    frame.reserve(typeAndBody.size() + 2);
    // High byte first: 300 bytes (0x012C) give 01 2C. Each cast keeps just the low eight bits, so
    // the size must already fit 16 bits.
    frame.push_back(static_cast<std::uint8_t>(typeAndBody.size() >> 8));
    frame.push_back(static_cast<std::uint8_t>(typeAndBody.size()));
    frame.insert(frame.end(), typeAndBody.begin(), typeAndBody.end());
    return frame;
}

Bytes ConnectReply(const Guid& guid, std::int32_t sequence) {
    Bytes body{CONNECT_TYPE};
    body.insert(body.end(), guid.begin(), guid.end());
    AppendBigEndian32(body, sequence);
    return DownstreamFrame(body);
}

Bytes ReconnectReply(std::int32_t sequence) {
    Bytes body{CONNECT_TYPE};
    AppendBigEndian32(body, sequence);
    return DownstreamFrame(body);
}

Bytes PongFrame() { return {0x00, 0x01, PONG_TYPE}; }

bool Counted(std::span<const std::uint8_t> typeAndBody) {
    // The empty test comes first, since an empty frame has no type byte to read.
    return typeAndBody.empty() || (typeAndBody[0] != PING_TYPE && typeAndBody[0] != PONG_TYPE);
}

}  // namespace moon::tools::game
