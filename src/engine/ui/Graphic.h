#pragma once
// What every drawn UI element shares: the material it is drawn with (none: the shared
// default UI material) and whether pointer casts see it. Text, RawImage and Image are
// graphics; the EventSystem casts the pointer against the ray-cast targets. Main thread.

#include <memory>

#include "engine/Component.h"
#include "engine/Material.h"

namespace moon {

class Graphic : public Component {
public:
    std::shared_ptr<Material> material;
    bool raycastTarget = true;

    // The material it is drawn with.
    [[nodiscard]] const std::shared_ptr<Material>& materialForRendering() const {
        return material ? material : Material::DefaultUI();
    }
};

}  // namespace moon
