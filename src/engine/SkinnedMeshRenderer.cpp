#include "engine/SkinnedMeshRenderer.h"

#include <vector>

#include "engine/Transform.h"

namespace moon {

Bounds SkinnedMeshRenderer::bounds() const {
    if (!sharedMesh || sharedMesh->vertices.empty()) return {transform().position(), {}};
    // The corners of the local box, placed in the world; the box round them.
    Bounds local = sharedMesh->bounds();
    std::vector<Vector3> corners;
    for (float sx : {-1.0f, 1.0f}) {
        for (float sy : {-1.0f, 1.0f}) {
            for (float sz : {-1.0f, 1.0f}) {
                Vector3 e = local.extents;
                corners.push_back(transform().TransformPoint(local.center + Vector3{sx * e.x, sy * e.y, sz * e.z}));
            }
        }
    }
    return BoundsOf(corners);
}

}  // namespace moon
