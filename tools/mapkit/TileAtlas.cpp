#include "mapkit/TileAtlas.h"

#include <algorithm>

#include "nav/Block.h"

namespace moon::tools {

namespace {

constexpr std::array<Rgba, 5> COLOURS = {{
    {236, 236, 226, 255},  // white: free ground
    {196, 46, 40, 255},    // red: wall
    {52, 104, 214, 255},   // blue: free to the player, avoided by automatic movement
    {62, 166, 82, 255},    // green: safety area
    {118, 118, 132, 255},  // grep: hiding place
}};

}  // namespace

Rgba TileColour(std::int32_t code) {
    return code >= 0 && code < static_cast<std::int32_t>(COLOURS.size()) ? COLOURS[static_cast<std::size_t>(code)]
                                                                         : UNUSED_TILE_COLOUR;
}

Texture2D GeneratedTileAtlas(int tileSize) {
    Texture2D atlas;
    atlas.width = atlas.height = 4 * tileSize;
    const auto side = static_cast<std::size_t>(atlas.width);
    atlas.pixels.resize(side * side * 4);
    for (std::size_t i = 0; i < side * side; ++i) std::copy_n(UNUSED_TILE_COLOUR.begin(), 4, &atlas.pixels[4 * i]);
    for (std::size_t code = 0; code < Block::TILE_UV.size(); ++code) {
        // The tile is the box round the code's four texture coordinates; v runs up the
        // picture while its rows run down.
        const auto& uv = Block::TILE_UV[code];
        float uMin = uv[0].x, uMax = uv[0].x, vMin = uv[0].y, vMax = uv[0].y;
        for (const Vector2& c : uv) {
            uMin = std::min(uMin, c.x), uMax = std::max(uMax, c.x);
            vMin = std::min(vMin, c.y), vMax = std::max(vMax, c.y);
        }
        auto column = [&](float u) { return static_cast<std::size_t>(u * static_cast<float>(side)); };
        auto row = [&](float v) { return static_cast<std::size_t>((1 - v) * static_cast<float>(side)); };
        const Rgba colour = COLOURS[code];
        for (std::size_t y = row(vMax); y < row(vMin); ++y) {
            for (std::size_t x = column(uMin); x < column(uMax); ++x) {
                std::copy_n(colour.begin(), 4, &atlas.pixels[4 * (y * side + x)]);
            }
        }
    }
    return atlas;
}

}  // namespace moon::tools
