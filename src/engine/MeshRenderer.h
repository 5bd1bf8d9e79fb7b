#pragma once
// A renderer of a plain mesh: draws the mesh of the object's MeshFilter with a list of
// shared materials (one per sub-mesh; our meshes have one), in the object's space.
// Headless, it draws nothing; a device port's renderer, or a tool that rasterises a
// scene, reads the mesh and the materials from here at the time it draws, so edits to
// either show from the next picture on. Main thread.

#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Material.h"
#include "engine/Mesh.h"

namespace moon {

class MeshRenderer final : public Component {
public:
    // Shared with whoever else was given them: a change to one material shows on every
    // renderer that lists it.
    std::vector<std::shared_ptr<Material>> sharedMaterials;

    // The first material, or nullptr without any.
    [[nodiscard]] std::shared_ptr<Material> sharedMaterial() const;
    // The mesh it draws: the one the object's MeshFilter holds now, or nullptr.
    [[nodiscard]] std::shared_ptr<const Mesh> mesh() const;
};

}  // namespace moon
