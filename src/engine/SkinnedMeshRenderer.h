#pragma once
// A renderer of a skinned model: its shared mesh, drawn in the object's space. Headless,
// it draws nothing; what game code reads is its bounds, the world-space box round the
// mesh as the object's transform places it. Main thread.

#include <memory>

#include "engine/Component.h"
#include "engine/Mesh.h"

namespace moon {

class SkinnedMeshRenderer final : public Component {
public:
    std::shared_ptr<const Mesh> sharedMesh;

    // The world-space box round the mesh; an empty one at the object without a mesh.
    [[nodiscard]] Bounds bounds() const;
};

}  // namespace moon
