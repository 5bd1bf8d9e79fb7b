#pragma once
// Draws a block map as coloured tiles and lets a brush repaint it: the map designers'
// view of the cells AStar walks on. Nothing in the game calls it and the scripts cannot
// reach it; the map tools drive it on a development machine, with or without a frame
// loop running. Main thread.
//
// The codes are the cell types of the block data (BlockType), one per cell in the
// data's order, x + y * width, so a painted list goes back into block data as it is.
// The map is drawn in chunks of `blockHeight` rows (as many as fit 10,000 cells), each
// a child object "block_<n>" on layer 2 holding one quad per cell in a mesh named
// "blocks", placed blockHeight * 0.5 * n along z. Every quad takes its texture
// coordinates from one quarter-size tile of the tile atlas, the main texture of the
// materials on this object's MeshRenderer, which every chunk shares.
//
//   block._width = 100; block._height = 250;
//   block.CreateBlocksRender(codes);            // three chunks of 100, 100 and 50 rows
//   block.SetBlocks(1.24f, 0.76f, 1);           // paints cell (2, 2) red

#include <array>
#include <cstdint>
#include <vector>

#include "engine/Component.h"
#include "engine/MathTypes.h"
#include "engine/Object.h"

namespace moon {

struct Mesh;

class Block : public Component {
public:
    static constexpr float SCALE = 0.5f;  // cell size in world units
    // The cells one chunk may hold; blockHeight is this divided by the width.
    static constexpr std::int32_t CHUNK_CELLS = 10000;
    // The layer the chunks are put on.
    static constexpr int BLOCK_LAYER = 2;

    // Grid size in cells, set before drawing.
    std::int32_t _width = 30;
    std::int32_t _height = 30;
    // Side of the square brush, in cells.
    std::int32_t _brushSize = 1;
    // Kept for the editor's inspector; drawing does not use it.
    float _alpha = 1;

    // Set when drawing: the map's size in world units, the rows per chunk (0 when the
    // width is 0 or above CHUNK_CELLS) and the number of chunks.
    float PixelWidth = 0;
    float PixelHeight = 0;
    std::int32_t blockHeight = 0;
    std::int32_t numBlocks = 4;

    // One code per cell, x + y * width; painting updates it.
    [[nodiscard]] const std::vector<std::int32_t>& BlockCodeList() const { return _blockCodeList; }
    // The chunk objects, in chunk order.
    [[nodiscard]] const std::vector<Handle<SceneObject>>& goBlockList() const { return _goBlockList; }

    // Takes the code list and draws it anew: every child of this object is destroyed at
    // once and the chunks are built for _width and _height.
    void CreateBlocksRender(std::vector<std::int32_t> blockCodeList);
    // Replaces the three lists with chunk `blockIdx` of `height` rows of `width` cells: one
    // quad per cell, in the chunk's own space, ending early where the code list ends.
    void SetBlocksRenderData(std::int32_t width, std::int32_t height, std::vector<Vector2>& uvList,
                             std::vector<Vector3>& verticeList, std::vector<int>& triangleList,
                             std::int32_t blockIdx) const;
    // Paints the brush square from cell (round(2 * xBegin), round(2 * yBegin)), halves
    // rounded to even: the cell whose corner lies nearest the world position (xBegin,
    // z = yBegin). Cells outside the grid are left alone. A code outside 0-4 is stored in
    // the list, but its cells keep the tile they had.
    void SetBlocks(float xBegin, float yBegin, std::int32_t blockType);
    // Assigns every chunk's texture coordinates to its mesh again, so a renderer that
    // missed an edit to the arrays picks it up.
    void RePain();

    // The world centre of cell (x, z).
    [[nodiscard]] static Vector3 GetVector3Pos(std::int32_t x, std::int32_t z);

    // The tile of a code: texture coordinates for the quad's corners (x, z), (x + 0.5, z),
    // (x, z + 0.5), (x + 0.5, z + 0.5). Codes 1, 3 and 4 name their tile with the axes
    // exchanged against 0 and 2, so their picture lies transposed on the map.
    static constexpr std::array<std::array<Vector2, 4>, 5> TILE_UV = {{
        {{{0, 0.75f}, {0.25f, 0.75f}, {0, 1}, {0.25f, 1}}},              // white
        {{{0.25f, 0.75f}, {0.25f, 1}, {0.5f, 0.75f}, {0.5f, 1}}},        // red
        {{{0, 0.5f}, {0.25f, 0.5f}, {0, 0.75f}, {0.25f, 0.75f}}},        // blue
        {{{0.25f, 0.5f}, {0.25f, 0.75f}, {0.5f, 0.5f}, {0.5f, 0.75f}}},  // green
        {{{0, 0.25f}, {0, 0.5f}, {0.25f, 0.25f}, {0.25f, 0.5f}}},        // grep
    }};
    // The tile a chunk draws a code with: its own for 0-4, red's for any other.
    [[nodiscard]] static const std::array<Vector2, 4>& TileOf(std::int32_t code);

private:
    [[nodiscard]] Mesh* ChunkMesh(std::size_t chunk) const;

    std::vector<std::int32_t> _blockCodeList;
    std::vector<Handle<SceneObject>> _goBlockList;
};

}  // namespace moon
