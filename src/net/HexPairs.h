#pragma once
// Bytes as the connection's log lines and reports show them: upper-case pairs joined by
// '-' ("00-01-05").

#include <cstdint>
#include <span>
#include <string>

namespace moon {

inline std::string HexPairs(std::span<const std::uint8_t> bytes) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        if (!text.empty()) text += '-';
        text += DIGITS[b >> 4];
        text += DIGITS[b & 15];
    }
    return text;
}

}  // namespace moon
