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
    // What content calls the picture: a texture asset's name; empty for one decoded at run time.
    std::string name = {};

    // PNG or JPEG, told apart by their signatures; the reason when the bytes are neither
    // or do not decode.
    [[nodiscard]] static std::expected<Texture2D, std::string> Decode(std::span<const std::uint8_t> encoded);

    static constexpr int DEFAULT_JPEG_QUALITY = 75;
    // The picture as a PNG (lossless, alpha kept) or a JPEG (alpha dropped); the reason
    // when the texture is empty or its pixels do not match its size.
    [[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> EncodeToPNG() const;
    [[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> EncodeToJPG(
        int quality = DEFAULT_JPEG_QUALITY) const;
};

}  // namespace moon
