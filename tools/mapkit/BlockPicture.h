#pragma once
// A top-down picture of a drawn block map, made the way a renderer would make it: every
// chunk's quads, placed in the world by the chunk's transform, filled by sampling the
// main texture of the chunk's material at the quads' texture coordinates. World x runs
// right and world z down, so row 0 of the map is the picture's top row, as in the .map
// text. `cellPixels` pixels per cell side. Main thread (it reads scene objects).

#include <cstdint>
#include <vector>

#include "engine/Texture2D.h"
#include "mapkit/TileAtlas.h"
#include "nav/MapCell.h"

namespace moon {
class Block;
}

namespace moon::tools {

// Width and height of the picture, the map's cells times `cellPixels`. A pixel no quad
// covers stays transparent.
[[nodiscard]] Texture2D RenderBlockPicture(const Block& block, int cellPixels);

inline constexpr Rgba PATH_COLOUR = {255, 176, 0, 255};

// A polyline through the centres of `cells`, in order, with a dot on the first and the
// last: what a path search answered, from its start.
void DrawCellPolyline(Texture2D& picture, const std::vector<MapCell>& cells, int cellPixels,
                      Rgba colour = PATH_COLOUR);

}  // namespace moon::tools
