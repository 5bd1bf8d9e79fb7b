/*
 * Looks up the material and mesh afresh on each call, so a swapped one is returned from then on.
 */
#include "engine/MeshRenderer.h"

#include "engine/MeshFilter.h"

namespace moon {

std::shared_ptr<Material> MeshRenderer::sharedMaterial() const {
    return sharedMaterials.empty() ? nullptr : sharedMaterials.front();
}

std::shared_ptr<const Mesh> MeshRenderer::mesh() const {
    auto* filter = GetComponent<MeshFilter>();
    return filter ? filter->sharedMesh : nullptr;
}

}  // namespace moon
