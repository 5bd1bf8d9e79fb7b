// The block painter: how a map is cut into chunk meshes, which tile each code draws
// with, and which cell a brush stroke at a world position paints.

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/Material.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "engine/Physics.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "nav/Block.h"

namespace moon {
namespace {

// Builds a Block painter on a scene object, draws a map from a list of tile codes, and reads the
// result back from the chunk meshes. Cells are numbered x + width * y in the code list, and each
// cell is one quad with four vertices in its chunk's mesh, so a painted cell can be checked both
// as a stored code and as texture coordinates. GoogleTest makes a new fixture for each test, so
// every test starts with its own engine.
class BlockTest : public ::testing::Test {
protected:
    // A block painter on an object of its own, with a renderer carrying the atlas material.
    Block& MakeBlock(std::int32_t width, std::int32_t height, std::int32_t code = 0) {
        // The renderer gets its material and the block its size before CreateBlocksRender runs:
        // chunks take the painter's materials, and the call receives only the codes, so the
        // dimensions must already be in the fields. Casting the width first makes the cell count a
        // size_t product instead of a 32-bit one.
        SceneObject& object = SceneObject::Create("BlockRoot");
        material = std::make_shared<Material>(Shader::Find("Unlit/Texture"));
        object.AddComponent<MeshRenderer>()->sharedMaterials = {material};
        Block& block = *object.AddComponent<Block>();
        block._width = width;
        block._height = height;
        block.CreateBlocksRender(std::vector<std::int32_t>(static_cast<std::size_t>(width) * height, code));
        return block;
    }

    // Returns the chunk's own mesh, not a copy, so the reference sees later brush strokes but must
    // not be kept across a redraw that destroys the chunk. A chunk number past the end makes at()
    // throw, which fails the test.
    static Mesh& ChunkMesh(const Block& block, std::size_t chunk) {
        return *block.goBlockList().at(chunk)->GetComponent<MeshFilter>()->sharedMesh;
    }

    // The four texture coordinates of cell (x, y) as its chunk holds them.
    static std::array<Vector2, 4> CellUV(const Block& block, std::int32_t x, std::int32_t y) {
        // Dividing the row by blockHeight picks the chunk and the remainder is the row inside it.
        // In a 100-wide map with 100-row chunks, cell (1, 100) is in chunk 1, row 0, so its
        // vertices start at 4. This needs a drawn map with a blockHeight above zero.
        const Mesh& mesh = ChunkMesh(block, static_cast<std::size_t>(y / block.blockHeight));
        std::size_t m = 4 * static_cast<std::size_t>(x + block._width * (y % block.blockHeight));
        return {mesh.uv.at(m), mesh.uv.at(m + 1), mesh.uv.at(m + 2), mesh.uv.at(m + 3)};
    }

    Engine engine;
    std::shared_ptr<Material> material;
};

TEST_F(BlockTest, ASmallMapIsOneChunkOfOneQuadPerCell) {
    Block& block = MakeBlock(30, 30);
    // Rows per chunk fit 10000 cells divided by the width: 10000 / 30 gives 333 here, and a width
    // of 100 gives 100 in the next test. All 30 rows therefore fit in one chunk.
    EXPECT_EQ(block.blockHeight, 333);
    EXPECT_EQ(block.numBlocks, 1);
    // A cell is half a world unit wide, so 30 cells measure 15.
    EXPECT_FLOAT_EQ(block.PixelWidth, 15);
    EXPECT_FLOAT_EQ(block.PixelHeight, 15);
    ASSERT_EQ(block.goBlockList().size(), 1u);
    ASSERT_EQ(block.transform().childCount(), 1);

    SceneObject& chunk = *block.goBlockList()[0];
    EXPECT_EQ(chunk.name(), "block_0");
    EXPECT_EQ(chunk.layer(), 2);
    EXPECT_EQ(chunk.transform().parent(), &block.transform());
    const Mesh& mesh = ChunkMesh(block, 0);
    EXPECT_EQ(mesh.name, "blocks");
    // 900 cells give 4 vertices and 6 triangle indices each. These checks are ASSERTs because the
    // lines below index the arrays without bounds checks.
    ASSERT_EQ(mesh.vertices.size(), 3600u);
    ASSERT_EQ(mesh.uv.size(), 3600u);
    ASSERT_EQ(mesh.triangles.size(), 5400u);
    ASSERT_TRUE(mesh.valid());

    // Cell (3, 2) is quad 63: its corners, its two triangles, and normals facing up.
    EXPECT_EQ(mesh.vertices[4 * 63], (Vector3{1.5f, 0.1f, 1.0f}));
    EXPECT_EQ(mesh.vertices[4 * 63 + 1], (Vector3{2.0f, 0.1f, 1.0f}));
    EXPECT_EQ(mesh.vertices[4 * 63 + 2], (Vector3{1.5f, 0.1f, 1.5f}));
    EXPECT_EQ(mesh.vertices[4 * 63 + 3], (Vector3{2.0f, 0.1f, 1.5f}));
    // Quad 63 is 3 + 30 * 2, its vertices start at 252 and its indices at 378. The order 252, 254,
    // 253 goes from the near left corner to the far left and then the near right, and this winding
    // makes the face point up; swapping two indices would turn it over.
    std::vector<int> triangles(mesh.triangles.begin() + 6 * 63, mesh.triangles.begin() + 6 * 64);
    EXPECT_EQ(triangles, (std::vector<int>{252, 254, 253, 253, 254, 255}));
    ASSERT_EQ(mesh.normals.size(), mesh.vertices.size());
    EXPECT_EQ(mesh.normals[4 * 63], (Vector3{0, 1, 0}));

    // The chunk draws with the painter's own materials and collides on the very same mesh.
    auto* renderer = chunk.GetComponent<MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->sharedMaterials, (std::vector<std::shared_ptr<Material>>{material}));
    // Compares addresses, not contents: drawing and colliding on one shared mesh means there is no
    // second copy to keep in step.
    EXPECT_EQ(renderer->mesh().get(), &mesh);
    auto* collider = chunk.GetComponent<MeshCollider>();
    ASSERT_NE(collider, nullptr);
    EXPECT_EQ(collider->sharedMesh.get(), &mesh);
    RaycastHit hit;
    // The ray drops through (1.6, 1.2), inside cell (3, 2), which spans 1.5 to 2.0 in x and 1.0 to
    // 1.5 in z. The mask 1 << 2 selects the chunk's layer alone.
    ASSERT_TRUE(Physics::Raycast({{1.6f, 5, 1.2f}, {0, -1, 0}}, hit, Physics::Infinity, 1 << 2));
    EXPECT_EQ(hit.collider.get(), collider);
    EXPECT_NEAR(hit.point.y, 0.1f, 1e-5);
    EXPECT_FALSE(Physics::Raycast({{1.6f, 5, 1.2f}, {0, -1, 0}}, hit)) << "layer 2 is left out by default";
}

TEST_F(BlockTest, ATallMapIsCutIntoChunksOfBlockHeightRows) {
    // This object has no MeshRenderer, so the chunks also have to be built when there are no
    // materials to take over.
    SceneObject& object = SceneObject::Create("BlockRoot");
    object.transform().localPosition = {3, 4, 7};
    Block& block = *object.AddComponent<Block>();
    block._width = 100;
    block._height = 250;
    std::vector<std::int32_t> codes(100 * 250, 0);
    codes[100 * 100] = 2;  // the first cell of the second chunk
    block.CreateBlocksRender(codes);

    EXPECT_EQ(block.blockHeight, 100);
    EXPECT_EQ(block.numBlocks, 3);
    ASSERT_EQ(block.goBlockList().size(), 3u);
    // 250 rows split into 100, 100 and 50, so the last chunk holds only 50 * 100 quads.
    const std::size_t quads[] = {10000, 10000, 5000};
    for (std::size_t n = 0; n < 3; ++n) {
        SceneObject& chunk = *block.goBlockList()[n];
        EXPECT_EQ(chunk.name(), "block_" + std::to_string(n));
        EXPECT_EQ(ChunkMesh(block, n).vertices.size(), 4 * quads[n]) << n;
        EXPECT_EQ(ChunkMesh(block, n).triangles.size(), 6 * quads[n]) << n;
        // Each chunk repeats the painter's own x and y, and starts 50 world units past the last.
        EXPECT_EQ(chunk.transform().localPosition, (Vector3{3, 4, 50.0f * static_cast<float>(n)})) << n;
    }
    // A chunk's quads lie in its own space, from row 0.
    EXPECT_EQ(ChunkMesh(block, 1).vertices[0], (Vector3{0, 0.1f, 0}));
    EXPECT_EQ(CellUV(block, 0, 100), Block::TILE_UV[2]);
    EXPECT_EQ(CellUV(block, 1, 100), Block::TILE_UV[0]);
    // The last vertex is the far right corner of the last cell: 100 columns end at x 50, and the
    // 50 rows of this chunk end at z 25.
    EXPECT_EQ(ChunkMesh(block, 2).vertices.back(), (Vector3{50, 0.1f, 25}));
}

TEST_F(BlockTest, EachCodeDrawsWithItsTile) {
    SceneObject& object = SceneObject::Create("BlockRoot");
    Block& block = *object.AddComponent<Block>();
    block._width = 8;
    block._height = 1;
    // With one row of eight cells, a code's place in the list is also its x, which is how the
    // cases below find their cell.
    block.CreateBlocksRender({0, 1, 2, 3, 4, 5, 15, -1});
    struct Case {
        const char* name;
        std::int32_t x;
        std::array<Vector2, 4> uv;
    };
    // Corners come in the order of the quad's vertices: near left, near right, far left, far
    // right. White's second corner moves along u, while a tile with exchanged axes moves along v
    // there, so its picture is mirrored across the diagonal. Each tile covers a quarter of the
    // atlas in both directions.
    const Case cases[] = {
        {"white", 0, {{{0, 0.75f}, {0.25f, 0.75f}, {0, 1}, {0.25f, 1}}}},
        {"red, axes exchanged", 1, {{{0.25f, 0.75f}, {0.25f, 1}, {0.5f, 0.75f}, {0.5f, 1}}}},
        {"blue", 2, {{{0, 0.5f}, {0.25f, 0.5f}, {0, 0.75f}, {0.25f, 0.75f}}}},
        {"green, axes exchanged", 3, {{{0.25f, 0.5f}, {0.25f, 0.75f}, {0.5f, 0.5f}, {0.5f, 0.75f}}}},
        {"grep, axes exchanged", 4, {{{0, 0.25f}, {0, 0.5f}, {0.25f, 0.25f}, {0.25f, 0.5f}}}},
        {"5 is blocked: red's tile", 5, Block::TILE_UV[1]},
        {"15 is blocked: red's tile", 6, Block::TILE_UV[1]},
        {"a negative code is blocked: red's tile", 7, Block::TILE_UV[1]},
    };
    for (const Case& c : cases) EXPECT_EQ(CellUV(block, c.x, 0), c.uv) << c.name;
}

TEST_F(BlockTest, ACodeListShorterThanTheMapEndsTheChunkWhereItEnds) {
    SceneObject& object = SceneObject::Create("BlockRoot");
    Block& block = *object.AddComponent<Block>();
    block._width = 4;
    block._height = 3;
    // Six codes fill row 0 and two cells of row 1, so the mesh ends after 6 * 4 = 24 vertices
    // although the map has 12 cells.
    block.CreateBlocksRender({0, 0, 0, 0, 1, 1});
    ASSERT_EQ(block.numBlocks, 1);
    EXPECT_EQ(ChunkMesh(block, 0).vertices.size(), 24u);
    EXPECT_EQ(ChunkMesh(block, 0).uv.size(), 24u);
}

TEST_F(BlockTest, AMapWithoutWidthHasNoChunks) {
    SceneObject& object = SceneObject::Create("BlockRoot");
    Block& block = *object.AddComponent<Block>();
    block._width = 0;
    block._height = 30;
    block.CreateBlocksRender({});
    // Rows per chunk would be a division by the width, so a width of zero has to be caught and
    // gives 0 rows and 0 chunks.
    EXPECT_EQ(block.blockHeight, 0);
    EXPECT_EQ(block.numBlocks, 0);
    EXPECT_TRUE(block.goBlockList().empty());
    block.SetBlocks(1, 1, 1);  // nothing to paint, nothing divided by zero
}

TEST_F(BlockTest, DrawingAgainReplacesEveryChildAtOnce) {
    Block& block = MakeBlock(100, 250);
    // The stray child is not in goBlockList, so the later child count of 1 proves that a redraw
    // clears all children of the painter, not just the chunks it has listed.
    SceneObject::Create("stray", &block.transform());
    Handle<SceneObject> old = block.goBlockList()[0];
    // Going from 250 rows to 30 takes the map from three chunks to one, so any chunk left behind
    // would show in both counts.
    block._height = 30;
    block.CreateBlocksRender(std::vector<std::int32_t>(100 * 30, 0));
    EXPECT_FALSE(old) << "the old chunk is gone without waiting for the frame's end";
    EXPECT_EQ(block.transform().childCount(), 1);
    EXPECT_EQ(block.goBlockList().size(), 1u);
}

TEST_F(BlockTest, TheBrushPaintsTheCellOfTheDoubledPositionRoundedHalfToEven) {
    struct Case {
        const char* name;
        float x, z;
        std::int32_t cellX, cellY;
    };
    // World positions are doubled to get cells because a cell is half a unit. On an exact half the
    // even neighbour wins: 2.5 goes down to 2 and 3.5 up to 4, where rounding halves upward would
    // turn 2.5 into 3.
    const Case cases[] = {
        {"1.24, 0.76: 2.48 and 1.52", 1.24f, 0.76f, 2, 2},
        {"1.25, 0.75: 2.5 and 1.5 both round to 2", 1.25f, 0.75f, 2, 2},
        {"1.75, 0.25: 3.5 to 4, 0.5 to 0", 1.75f, 0.25f, 4, 0},
        {"the grid's last cell", 14.5f, 14.5f, 29, 29},
        {"just below a half", 0.2f, 0.2f, 0, 0},
    };
    for (const Case& c : cases) {
        Block& block = MakeBlock(30, 30);
        // No brush size is set, so this also relies on the default brush painting exactly one
        // cell.
        block.SetBlocks(c.x, c.z, 1);
        std::vector<std::int32_t> expected(900, 0);
        // Comparing the whole list, not just one entry, also catches a stroke that paints extra
        // cells. Cell (4, 0) is entry 4 and cell (29, 29) is entry 899.
        expected[static_cast<std::size_t>(c.cellX + 30 * c.cellY)] = 1;
        EXPECT_EQ(block.BlockCodeList(), expected) << c.name;
        EXPECT_EQ(CellUV(block, c.cellX, c.cellY), Block::TILE_UV[1]) << c.name;
        // Every other cell keeps white's tile.
        int red = 0;
        const Mesh& mesh = ChunkMesh(block, 0);
        // The first corner is enough to tell the tiles apart: red's is (0.25, 0.75) and white's is
        // (0, 0.75).
        for (std::size_t q = 0; q < 900; ++q) red += mesh.uv[4 * q] == Block::TILE_UV[1][0] ? 1 : 0;
        EXPECT_EQ(red, 1) << c.name;
        // The engine lives for the whole test, so each case removes its painter before the next
        // one is made.
        Object::DestroyImmediate(&block.sceneObject());
    }
}

TEST_F(BlockTest, ABiggerBrushPaintsASquareAcrossChunks) {
    Block& block = MakeBlock(100, 250);
    block._brushSize = 3;
    // Cells (10..12, 99..101): the last row of chunk 0 and the first two of chunk 1.
    block.SetBlocks(5, 49.5f, 3);
    for (std::int32_t y = 98; y <= 102; ++y) {
        for (std::int32_t x = 9; x <= 13; ++x) {
            bool inside = x >= 10 && x <= 12 && y >= 99 && y <= 101;
            EXPECT_EQ(block.BlockCodeList()[static_cast<std::size_t>(x + 100 * y)], inside ? 3 : 0) << x << "," << y;
            EXPECT_EQ(CellUV(block, x, y), Block::TILE_UV[inside ? 3 : 0]) << x << "," << y;
        }
    }
}

TEST_F(BlockTest, ACodeWithoutATileIsStoredButKeepsTheCellsTile) {
    Block& block = MakeBlock(30, 30);
    block.SetBlocks(1, 1, 2);
    // Painting treats an unknown code differently from drawing a whole map: the code 9 is stored,
    // but the cell keeps blue's tile instead of taking red's.
    block.SetBlocks(1, 1, 9);
    EXPECT_EQ(block.BlockCodeList()[2 + 30 * 2], 9);
    EXPECT_EQ(CellUV(block, 2, 2), Block::TILE_UV[2]);
}

TEST_F(BlockTest, PaintingOutsideTheGridChangesNothing) {
    struct Case {
        const char* name;
        float x, z;
        std::int32_t brush;
    };
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    // The limits must be tested on cells, not on list indices or chunks. Position 15 is column 30,
    // and 30 + 30 * y would land on the next row's first cell; row 40 is past the map but still
    // below the chunk's 333 rows. Converting 1e30 or NaN to an integer is undefined in C++, so the
    // range check has to come before the conversion.
    const Case cases[] = {
        {"left of the grid", -0.5f, 2, 1},
        {"below row 0 (its chunk is 0, its row -1)", 2, -0.5f, 1},
        {"past the last column: never the next row's first cell", 15, 2, 1},
        {"past the last row, inside the first chunk's rows", 2, 20, 1},
        {"far away", 1e6f, 1e6f, 1},
        {"beyond any integer", 1e30f, -1e30f, 1},
        {"not a number", NaN, 1, 1},
        {"a brush of no size", 1, 1, 0},
    };
    for (const Case& c : cases) {
        Block& block = MakeBlock(30, 30);
        block._brushSize = c.brush;
        // A copy taken before the stroke; a reference would change together with the mesh and
        // always compare equal.
        std::vector<Vector2> before = ChunkMesh(block, 0).uv;
        block.SetBlocks(c.x, c.z, 1);
        EXPECT_EQ(block.BlockCodeList(), std::vector<std::int32_t>(900, 0)) << c.name;
        EXPECT_EQ(ChunkMesh(block, 0).uv, before) << c.name;
        Object::DestroyImmediate(&block.sceneObject());
    }
    // A brush reaching over the edge paints only the cells inside.
    Block& block = MakeBlock(30, 30);
    block._brushSize = 2;
    // The stroke starts at cell (29, -1) and covers columns 29 and 30 and rows -1 and 0. Only (29,
    // 0) lies inside, so clipping works cell by cell and does not drop the whole stroke.
    block.SetBlocks(14.5f, -0.5f, 1);
    std::vector<std::int32_t> expected(900, 0);
    expected[29] = 1;
    EXPECT_EQ(block.BlockCodeList(), expected);
}

TEST_F(BlockTest, RePainKeepsWhatWasPainted) {
    Block& block = MakeBlock(30, 30);
    block.SetBlocks(1, 1, 4);
    // CellUV looks its chunk up anew on each call, so the checks hold whether the redraw reuses
    // the meshes or replaces them.
    block.RePain();
    EXPECT_EQ(CellUV(block, 2, 2), Block::TILE_UV[4]);
    EXPECT_EQ(CellUV(block, 0, 0), Block::TILE_UV[0]);
}

// The centre is (cell + 0.5) * 0.5 on each axis, so cell 5 gives 2.75. No map is involved, so a
// negative cell is simply extrapolated, and y is 0.
TEST_F(BlockTest, TheCentreOfACell) {
    EXPECT_EQ(Block::GetVector3Pos(0, 0), (Vector3{0.25f, 0, 0.25f}));
    EXPECT_EQ(Block::GetVector3Pos(3, 5), (Vector3{1.75f, 0, 2.75f}));
    EXPECT_EQ(Block::GetVector3Pos(-1, 0), (Vector3{-0.25f, 0, 0.25f}));
}

}  // namespace
}  // namespace moon
