#pragma once
// A decoded picture: RGBA, 8 bits per channel, rows from the top. What web requests
// for pictures and the loading background hand over; a renderer draws from it.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace moon {

struct Texture2D {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4

    // PNG or JPEG, told apart by their signatures; the reason when the bytes are neither
    // or do not decode.
    [[nodiscard]] static std::expected<Texture2D, std::string> Decode(std::span<const std::uint8_t> encoded);
};

}  // namespace moon
