/*
 * Switches UI graphics between one shared gray material and none of their own; Gray walks an
 * object's tree and passes each graphic to GrayOne, which creates the material when first called.
 */
#include "assets/GrayUtil.h"

#include <string>

#include "assets/CommonUtil.h"
#include "engine/Material.h"
#include "engine/SceneObject.h"
#include "engine/ui/Graphic.h"

namespace moon {

void GrayUtil::GrayOne(Graphic& graphic, bool gray) {
    if (!_grayMat) _grayMat = std::make_shared<Material>(CommonUtil::GetShader("UI/Gray", std::string(GrayShaderPath)));
    graphic.material = gray ? _grayMat : nullptr;
}

void GrayUtil::Gray(SceneObject& object, bool gray, bool clickable) {
    for (Graphic* graphic : object.GetComponentsInChildren<Graphic>()) {
        GrayOne(*graphic, gray);
        // Removing the gray turns pointer hits on, whatever the graphic's setting was before.
        graphic->raycastTarget = !gray || clickable;
    }
}

}  // namespace moon
