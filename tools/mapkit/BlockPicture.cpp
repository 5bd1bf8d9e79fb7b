/*
 * Rasterises a drawn block into an RGBA texture in software. RenderBlockPicture turns the mesh
 * vertices of the block's chunks into picture pixels and hands triangles to FillTriangle, which
 * asks Sample for a texel per covered pixel. DrawCellPolyline works on a finished picture and
 * stamps FillSquare along a line. Pixels are overwritten whole, without blending, so whatever is
 * drawn later wins, and both fill helpers clip to the picture.
 */
#include "mapkit/BlockPicture.h"

#include <algorithm>
#include <cmath>

#include "engine/MeshRenderer.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "nav/Block.h"

namespace moon::tools {

namespace {

// A position in picture pixels, fractions included, with y running down. Pixel 3 spans 3.0 to 4.0,
// so its centre is 3.5.
struct Point {
    double x = 0, y = 0;
};

// Nearest-texel sampling; texture rows run from the top, v from the bottom.
const std::uint8_t* Sample(const Texture2D& texture, double u, double v) {
    // Needs a size of at least 1. A coordinate of exactly 1 would land one past the end: with 64
    // texels, 0.5 gives 32, but 1.0 gives 64 and is clamped to 63.
    auto clamp = [](double t, int size) {
        return std::clamp(static_cast<int>(std::floor(t * size)), 0, size - 1);
    };
    int x = clamp(u, texture.width), y = clamp(1 - v, texture.height);
    return &texture.pixels[4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(texture.width) +
                                static_cast<std::size_t>(x))];
}

// Fills the pixels whose centres lie in the triangle, interpolating the texture
// coordinates across it.
void FillTriangle(Texture2D& picture, const Texture2D& texture, const Point (&p)[3], const Vector2 (&uv)[3]) {
    // Twice the signed area; its sign follows the winding. The weights below are divided by it,
    // which cancels the sign, so triangles of either winding are filled. For (0,0), (8,0), (0,8)
    // it is 64.
    double area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
    // A degenerate triangle covers no pixel and would make the weights divide by zero.
    if (area == 0) return;
    auto low = [](double a, double b, double c) { return static_cast<int>(std::floor(std::min({a, b, c}))); };
    auto high = [](double a, double b, double c) { return static_cast<int>(std::ceil(std::max({a, b, c}))); };
    // Half-open bounds clipped to the picture: x from 2.3 to 5.1 visits columns 2 to 5. A triangle
    // wholly outside leaves an empty range.
    int x0 = std::max(0, low(p[0].x, p[1].x, p[2].x)), x1 = std::min(picture.width, high(p[0].x, p[1].x, p[2].x));
    int y0 = std::max(0, low(p[0].y, p[1].y, p[2].y)), y1 = std::min(picture.height, high(p[0].y, p[1].y, p[2].y));
    // Centres on an edge shared by two triangles belong to both; their texture coordinates
    // agree there, so which one writes last does not matter.
    constexpr double EDGE = -1e-9;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            double cx = x + 0.5, cy = y + 0.5;
            // Each weight is the share of the area opposite its corner, and the three add up to 1.
            // In the 8 by 8 triangle above, pixel 1,1 has its centre at 1.5,1.5, so w0 = (42.25 -
            // 2.25) / 64 = 0.625 and w1 = w2 = 0.1875. A negative weight puts the centre beyond
            // that corner's opposite edge.
            double w0 = ((p[1].x - cx) * (p[2].y - cy) - (p[2].x - cx) * (p[1].y - cy)) / area;
            double w1 = ((p[2].x - cx) * (p[0].y - cy) - (p[0].x - cx) * (p[2].y - cy)) / area;
            double w2 = 1 - w0 - w1;
            if (w0 < EDGE || w1 < EDGE || w2 < EDGE) continue;
            double u = w0 * uv[0].x + w1 * uv[1].x + w2 * uv[2].x;
            double v = w0 * uv[0].y + w1 * uv[1].y + w2 * uv[2].y;
            std::copy_n(Sample(texture, u, v), 4,
                        &picture.pixels[4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                                             static_cast<std::size_t>(x))]);
        }
    }
}

// Fills each pixel the square touches, not just those whose centres it holds: with half 1, a
// centre at 4 covers columns 3 and 4, while 4.5 covers 3 to 5.
void FillSquare(Texture2D& picture, double cx, double cy, double half, Rgba colour) {
    int x0 = std::max(0, static_cast<int>(std::floor(cx - half)));
    int x1 = std::min(picture.width, static_cast<int>(std::ceil(cx + half)));
    int y0 = std::max(0, static_cast<int>(std::floor(cy - half)));
    int y1 = std::min(picture.height, static_cast<int>(std::ceil(cy + half)));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            std::copy_n(colour.begin(), 4,
                        &picture.pixels[4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                                             static_cast<std::size_t>(x))]);
        }
    }
}

}  // namespace

Texture2D RenderBlockPicture(const Block& block, int cellPixels) {
    Texture2D picture;
    picture.width = std::max(0, block._width) * cellPixels;
    picture.height = std::max(0, block._height) * cellPixels;
    picture.pixels.assign(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4, 0);
    // A cell is SCALE world units wide and cellPixels pixels.
    const double pixelsPerUnit = cellPixels / static_cast<double>(Block::SCALE);
    for (const Handle<SceneObject>& chunk : block.goBlockList()) {
        // Any link from chunk to texture may be missing; null is passed down the chain so that the
        // one test below catches every case.
        auto* renderer = chunk ? chunk->GetComponent<MeshRenderer>() : nullptr;
        auto mesh = renderer ? renderer->mesh() : nullptr;
        auto material = renderer ? renderer->sharedMaterial() : nullptr;
        const Texture2D* texture = material ? material->mainTexture.get() : nullptr;
        // Triangles index vertices and uv with the same number, so both must be equally long. The
        // pixel count must match the size because Sample computes its offset from width and height
        // alone.
        if (!mesh || !mesh->valid() || mesh->uv.size() != mesh->vertices.size() || !texture ||
            texture->width <= 0 || texture->height <= 0 ||
            texture->pixels.size() != static_cast<std::size_t>(texture->width) * texture->height * 4) {
            continue;
        }
        std::vector<Point> placed;
        placed.reserve(mesh->vertices.size());
        for (const Vector3& vertex : mesh->vertices) {
            // Height (world y) is dropped, and no origin is subtracted, so world 0,0 is the
            // picture's top left corner. At 8 pixels a cell, world x = 3 * SCALE lands on pixel
            // 24.
            Vector3 world = chunk->transform().TransformPoint(vertex);
            placed.push_back({world.x * pixelsPerUnit, world.z * pixelsPerUnit});
        }
        const auto& tris = mesh->triangles;
        // Adding to t rather than subtracting from size() keeps the unsigned arithmetic from
        // wrapping on an empty list; one or two leftover indices are ignored.
        for (std::size_t t = 0; t + 2 < tris.size(); t += 3) {
            auto a = static_cast<std::size_t>(tris[t]), b = static_cast<std::size_t>(tris[t + 1]),
                 c = static_cast<std::size_t>(tris[t + 2]);
            FillTriangle(picture, *texture, {placed[a], placed[b], placed[c]}, {mesh->uv[a], mesh->uv[b], mesh->uv[c]});
        }
    }
    return picture;
}

void DrawCellPolyline(Texture2D& picture, const std::vector<MapCell>& cells, int cellPixels, Rgba colour) {
    if (cells.empty()) return;
    // At 8 pixels a cell, cell 3,2 has its centre at 28,20.
    auto centre = [&](const MapCell& cell) {
        return Point{(cell._x + 0.5) * cellPixels, (cell._y + 0.5) * cellPixels};
    };
    // The lower limit keeps the line at least a pixel thick when cells are tiny; at 8 pixels a
    // cell, half is 1.
    const double half = std::max(0.5, cellPixels / 8.0);
    for (std::size_t i = 1; i < cells.size(); ++i) {
        Point from = centre(cells[i - 1]), to = centre(cells[i]);
        double length = std::hypot(to.x - from.x, to.y - from.y);
        // Stamps half a pixel apart leave no gap at any slope.
        auto steps = static_cast<int>(std::ceil(length * 2));
        // Both ends are stamped: 8 pixels of length make 16 steps and 17 stamps. Two equal cells
        // in a row make 0 steps and a single stamp, which is why t avoids the division.
        for (int s = 0; s <= steps; ++s) {
            double t = steps == 0 ? 0 : static_cast<double>(s) / steps;
            FillSquare(picture, from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, half, colour);
        }
    }
    // The dots come after the line so that they cover it. A single cell skips the loop above and
    // still gets its dot.
    const double dot = std::max(1.0, cellPixels / 3.0);
    for (const MapCell* end : {&cells.front(), &cells.back()}) {
        Point p = centre(*end);
        FillSquare(picture, p.x, p.y, dot, colour);
    }
}

}  // namespace moon::tools
