#pragma once
// A triangle mesh: vertices, triangles as index triples, texture coordinates and
// normals, in the local space of the object that shows it. Plain data shared by
// renderers and mesh colliders (std::shared_ptr<const Mesh>). Main thread.

#include <string>
#include <vector>

#include "engine/MathTypes.h"

namespace moon {

// An axis-aligned box: its centre and its half-extents.
struct Bounds {
    Vector3 center;
    Vector3 extents;
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

// The smallest box holding every point; an empty one at the origin without points.
[[nodiscard]] Bounds BoundsOf(const std::vector<Vector3>& points);

struct Mesh {
    std::string name;  // for people reading a scene; nothing looks meshes up by it
    std::vector<Vector3> vertices;
    std::vector<int> triangles;  // three vertex indices per triangle
    std::vector<Vector2> uv;
    std::vector<Vector3> normals;

    // Each vertex's normal: the normalised sum of the normals of the triangles using it.
    void RecalculateNormals();
    // Whether every index names a vertex and the count is a multiple of three.
    [[nodiscard]] bool valid() const;
    // The box round the vertices, in the mesh's local space.
    [[nodiscard]] Bounds bounds() const { return BoundsOf(vertices); }
};

}  // namespace moon
