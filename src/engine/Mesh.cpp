/*
 * Computes bounding boxes and smooth vertex normals, and checks triangle indices before they are
 * used to reach into the vertices.
 */
#include "engine/Mesh.h"

#include <algorithm>
#include <cmath>

namespace moon {

namespace {

Vector3 Cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

}  // namespace

Bounds BoundsOf(const std::vector<Vector3>& points) {
    if (points.empty()) return {};
    Vector3 low = points.front(), high = points.front();
    for (Vector3 p : points) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    // Points whose x runs from 2 to 6 give centre 4 and half-extent 2.
    return {(low + high) * 0.5f, (high - low) * 0.5f};
}

bool Mesh::valid() const {
    if (triangles.size() % 3 != 0) return false;
    return std::all_of(triangles.begin(), triangles.end(),
                       [this](int i) { return i >= 0 && static_cast<std::size_t>(i) < vertices.size(); });
}

void Mesh::RecalculateNormals() {
    // Done before the check, so an invalid mesh ends with zero normals instead of stale ones.
    normals.assign(vertices.size(), Vector3{});
    if (!valid()) return;
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        Vector3 a = vertices[triangles[t]], b = vertices[triangles[t + 1]], c = vertices[triangles[t + 2]];
        // Left unnormalised: its length is twice the triangle's area, so larger triangles weigh
        // more in the sum.
        Vector3 n = Cross(b - a, c - a);
        for (std::size_t k = 0; k < 3; ++k) normals[triangles[t + k]] = normals[triangles[t + k]] + n;
    }
    for (Vector3& n : normals) {
        float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // Vertices without a usable triangle keep a zero normal; dividing would give NaN.
        if (length > 0) n = n * (1.0f / length);
    }
}

}  // namespace moon
