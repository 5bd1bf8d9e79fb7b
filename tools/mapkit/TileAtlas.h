#pragma once
// The tile atlas renders use when the designer brings none: a picture split into a
// 4 x 4 grid of quarter-size tiles, each block code's tile (where Block::TILE_UV puts
// it) filled with that code's colour and every tile no code uses in magenta, so a
// quad that samples outside its tile shows at once. Pure functions, any thread.

#include <array>
#include <cstdint>

#include "engine/Texture2D.h"

namespace moon::tools {

using Rgba = std::array<std::uint8_t, 4>;

// The colour of codes 0-4 in the built-in atlas: white, red, blue, green, grep.
[[nodiscard]] Rgba TileColour(std::int32_t code);
inline constexpr Rgba UNUSED_TILE_COLOUR = {255, 0, 255, 255};

// The built-in atlas, `tileSize` pixels per tile side.
[[nodiscard]] Texture2D GeneratedTileAtlas(int tileSize = 16);

}  // namespace moon::tools
