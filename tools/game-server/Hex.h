#pragma once
// Hexadecimal text of bytes, as the game-server's scripts write frames ("0301ff") and its
// log lines show them. Parsing takes upper or lower case, no separators.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/Bytes.h"

namespace moon::tools::game {

// The bytes of an even-length run of hex digits; nothing for any other text.
[[nodiscard]] std::optional<Bytes> ParseHex(std::string_view text);

// Lower-case pairs without separators; past `limit` bytes the text ends in "…(N bytes)"
// so one huge frame cannot flood a log.
[[nodiscard]] std::string ToHex(std::span<const std::uint8_t> bytes, std::size_t limit = 64);

}  // namespace moon::tools::game
