#pragma once
// The bytes the game server writes. Downstream frames are "length L (2 bytes,
// big-endian), then L bytes: the type byte and the body", neither scrambled nor
// verified; the handshake replies are frames of type 2 with fixed layouts.

#include <array>
#include <cstdint>
#include <span>

#include "engine/Bytes.h"

namespace moon::tools::game {

using Guid = std::array<std::uint8_t, 16>;

inline constexpr std::uint8_t CONNECT_TYPE = 2;
inline constexpr std::uint8_t BUFF_TYPE = 3;
inline constexpr std::uint8_t PING_TYPE = 5;
inline constexpr std::uint8_t PONG_TYPE = 6;

// The frame of a type byte and body (at most 65,535 bytes together).
[[nodiscard]] Bytes DownstreamFrame(std::span<const std::uint8_t> typeAndBody);
// 00 15 02, the 16 guid bytes, the session's starting send sequence (4 bytes).
[[nodiscard]] Bytes ConnectReply(const Guid& guid, std::int32_t sequence);
// Exactly 00 05 02 and the last sequence received (4 bytes): 7 bytes.
[[nodiscard]] Bytes ReconnectReply(std::int32_t sequence);
// 00 01 06.
[[nodiscard]] Bytes PongFrame();

// Whether the client counts the frame (type byte and body) among those it received:
// everything but heartbeats and their answers, an empty frame included. The count is
// what a reconnect request carries, so the server numbers exactly these frames.
[[nodiscard]] bool Counted(std::span<const std::uint8_t> typeAndBody);

}  // namespace moon::tools::game
