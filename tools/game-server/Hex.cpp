/*
 * Converts between bytes and hex text, one pair of digits per byte with the high digit first.
 */
#include "game-server/Hex.h"

#include <algorithm>

namespace moon::tools::game {

namespace {

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<Bytes> ParseHex(std::string_view text) {
    // Empty text passes this test and yields an empty Bytes, not a failure.
    if (text.size() % 2 != 0) return std::nullopt;
    Bytes bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = DigitValue(text[i]);
        int low = DigitValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // For "3f", 3 << 4 | 15 gives 63.
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

std::string ToHex(std::span<const std::uint8_t> bytes, std::size_t limit) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    const std::size_t shown = std::min(bytes.size(), limit);
    text.reserve(shown * 2 + 16);
    for (std::size_t i = 0; i < shown; ++i) {
        text.push_back(DIGITS[bytes[i] >> 4]);
        text.push_back(DIGITS[bytes[i] & 0xF]);
    }
    // The count is the full size, not the part left out: 100 bytes at a limit of 64 give 128
    // digits and then "…(100 bytes)".
    if (shown < bytes.size()) text += "…(" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

}  // namespace moon::tools::game
