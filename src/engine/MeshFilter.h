#pragma once
// The mesh a scene object shows: the MeshRenderer beside it draws whatever mesh the
// filter holds at the time it draws. The mesh is shared, not copied: a mesh collider
// may hold the same one, and an edit to its arrays (new texture coordinates, say) is
// seen by the renderer and the collider alike. Main thread.

#include <memory>

#include "engine/Component.h"
#include "engine/Mesh.h"

namespace moon {

class MeshFilter final : public Component {
public:
    std::shared_ptr<Mesh> sharedMesh;
};

}  // namespace moon
