#include "nav/Block.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "engine/Physics.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "nav/BlockType.h"

namespace moon {

namespace {

// The quads float this far above the ground the map lies on, so the ground never hides them.
constexpr float TILE_HEIGHT = 0.1f;

// 2 * v to the nearest integer, halves to the even neighbour (2.5 and 1.5 both give 2),
// whatever rounding mode the process runs under. Nothing for a value no cell can have.
std::optional<std::int64_t> DoubledCell(float v) {
    double doubled = 2.0 * static_cast<double>(v);
    if (!std::isfinite(doubled) || std::fabs(doubled) > 4e9) return std::nullopt;
    double floor = std::floor(doubled);
    double fraction = doubled - floor;
    auto cell = static_cast<std::int64_t>(floor);
    if (fraction > 0.5 || (fraction == 0.5 && cell % 2 != 0)) ++cell;
    return cell;
}

}  // namespace

const std::array<Vector2, 4>& Block::TileOf(std::int32_t code) {
    // No tile is defined past grep; every code from max upward, and any negative one, is
    // blocked, so such a cell is drawn as the wall it is.
    if (code < 0 || code >= static_cast<std::int32_t>(TILE_UV.size())) {
        return TILE_UV[static_cast<std::size_t>(BlockType::red)];
    }
    return TILE_UV[static_cast<std::size_t>(code)];
}

Vector3 Block::GetVector3Pos(std::int32_t x, std::int32_t z) {
    return {SCALE * static_cast<float>(x) + 0.25f, 0, SCALE * static_cast<float>(z) + 0.25f};
}

void Block::CreateBlocksRender(std::vector<std::int32_t> blockCodeList) {
    _blockCodeList = std::move(blockCodeList);
    blockHeight = _width != 0 ? CHUNK_CELLS / _width : 0;
    numBlocks = blockHeight > 0 && _height > 0
                    ? static_cast<std::int32_t>((std::int64_t{_height} + blockHeight - 1) / blockHeight)
                    : 0;

    // The children are this component's own drawing and nothing else refers to them;
    // destroying them at once keeps the old chunks from sitting beside the new ones until
    // a frame ends, which matters to tools that draw with no frame loop running.
    _goBlockList.clear();
    std::vector<Handle<SceneObject>> children;
    for (int i = 0; i < transform().childCount(); ++i) children.emplace_back(&transform().GetChild(i)->sceneObject());
    for (const auto& child : children) Object::DestroyImmediate(child.get());

    PixelWidth = static_cast<float>(_width) * SCALE;
    PixelHeight = static_cast<float>(_height) * SCALE;

    std::vector<std::shared_ptr<Material>> materials;
    if (auto* renderer = GetComponent<MeshRenderer>()) materials = renderer->sharedMaterials;
    const Vector3 own = transform().localPosition;
    for (std::int32_t n = 0; n < numBlocks; ++n) {
        auto mesh = std::make_shared<Mesh>();
        mesh->name = "blocks";
        SetBlocksRenderData(_width, blockHeight, mesh->uv, mesh->vertices, mesh->triangles, n);
        mesh->RecalculateNormals();

        SceneObject& chunk = SceneObject::Create("block_" + std::to_string(n), &transform());
        chunk.AddComponent<MeshFilter>()->sharedMesh = mesh;
        chunk.AddComponent<MeshRenderer>()->sharedMaterials = materials;
        chunk.AddComponent<MeshCollider>()->sharedMesh = mesh;
        chunk.SetLayer(BLOCK_LAYER);
        // Inside this object the chunk repeats the object's own local x and y, and starts
        // blockHeight rows of 0.5 units past the chunk before it.
        const float z = static_cast<float>(blockHeight) * 0.5f * static_cast<float>(n);
        chunk.transform().localPosition = {own.x, own.y, z};
        _goBlockList.emplace_back(&chunk);
    }
}

void Block::SetBlocksRenderData(std::int32_t width, std::int32_t height, std::vector<Vector2>& uvList,
                                std::vector<Vector3>& verticeList, std::vector<int>& triangleList,
                                std::int32_t blockIdx) const {
    uvList.clear();
    verticeList.clear();
    triangleList.clear();
    const auto length = static_cast<std::int64_t>(_blockCodeList.size());
    int q = 0;
    for (std::int32_t r = 0; r < height; ++r) {
        for (std::int32_t x = 0; x < width; ++x) {
            std::int64_t i = std::int64_t{blockIdx} * height * width + std::int64_t{r} * width + x;
            if (i < 0 || i >= length) return;
            float left = SCALE * static_cast<float>(x), near = SCALE * static_cast<float>(r);
            verticeList.push_back({left, TILE_HEIGHT, near});
            verticeList.push_back({left + SCALE, TILE_HEIGHT, near});
            verticeList.push_back({left, TILE_HEIGHT, near + SCALE});
            verticeList.push_back({left + SCALE, TILE_HEIGHT, near + SCALE});
            triangleList.insert(triangleList.end(), {4 * q, 4 * q + 2, 4 * q + 1, 4 * q + 1, 4 * q + 2, 4 * q + 3});
            const auto& tile = TileOf(_blockCodeList[static_cast<std::size_t>(i)]);
            uvList.insert(uvList.end(), tile.begin(), tile.end());
            ++q;
        }
    }
}

Mesh* Block::ChunkMesh(std::size_t chunk) const {
    if (chunk >= _goBlockList.size()) return nullptr;
    SceneObject* object = _goBlockList[chunk].get();
    auto* filter = object ? object->GetComponent<MeshFilter>() : nullptr;
    return filter ? filter->sharedMesh.get() : nullptr;
}

void Block::SetBlocks(float xBegin, float yBegin, std::int32_t blockType) {
    auto x0 = DoubledCell(xBegin), y0 = DoubledCell(yBegin);
    if (!x0 || !y0 || blockHeight <= 0) return;
    // A chunk's texture coordinates are copied when the brush first reaches it and go back
    // to its mesh once the whole square is painted; chunks out of the brush's reach are
    // never copied.
    std::vector<std::optional<std::vector<Vector2>>> painted(_goBlockList.size());
    std::vector<bool> changed(_goBlockList.size());
    const std::int64_t width = _width;
    // No cell outside the grid is ever painted (the tests below refuse each one), so the
    // square is cut to the drawn rows and columns first: a huge brush costs no more than
    // the map does.
    const std::int64_t drawnRows = static_cast<std::int64_t>(_goBlockList.size()) * blockHeight;
    const std::int64_t yEnd = std::min(*y0 + _brushSize, drawnRows), xEnd = std::min(*x0 + _brushSize, width);
    for (std::int64_t y = std::max<std::int64_t>(*y0, 0); y < yEnd; ++y) {
        for (std::int64_t x = std::max<std::int64_t>(*x0, 0); x < xEnd; ++x) {
            std::int64_t chunk = y / blockHeight;
            Mesh* mesh = chunk >= 0 ? ChunkMesh(static_cast<std::size_t>(chunk)) : nullptr;
            if (!mesh) continue;
            auto& uv = painted[static_cast<std::size_t>(chunk)];
            if (!uv) uv = mesh->uv;
            std::int64_t row = y % blockHeight;
            std::int64_t m = 4 * (x + width * row);
            // The row test keeps x inside the grid: x past the last column would otherwise
            // reach into the next row's quads.
            bool inArray = m >= 0 && m + 3 < static_cast<std::int64_t>(uv->size());
            if (!inArray || m < 4 * width * row || m >= 4 * width * (row + 1)) continue;
            if (blockType >= 0 && blockType < static_cast<std::int32_t>(TILE_UV.size())) {
                const auto& tile = TILE_UV[static_cast<std::size_t>(blockType)];
                std::copy(tile.begin(), tile.end(), uv->begin() + m);
            }
            std::int64_t index = x + y * width;
            if (index >= 0 && index < static_cast<std::int64_t>(_blockCodeList.size())) {
                _blockCodeList[static_cast<std::size_t>(index)] = blockType;
            }
            changed[static_cast<std::size_t>(chunk)] = true;
        }
    }
    for (std::size_t chunk = 0; chunk < painted.size(); ++chunk) {
        if (changed[chunk]) ChunkMesh(chunk)->uv = std::move(*painted[chunk]);
    }
}

void Block::RePain() {
    // Our renderers read a mesh's arrays as they are when they draw, so the meshes show
    // every edit already; handing the arrays over again is what a renderer that copies
    // them on assignment needs to see an edit made to them in place.
    for (std::size_t chunk = 0; chunk < _goBlockList.size(); ++chunk) {
        if (Mesh* mesh = ChunkMesh(chunk)) {
            std::vector<Vector2> uv = mesh->uv;
            mesh->uv = std::move(uv);
        }
    }
}

}  // namespace moon
