#include "luahost/LuaCallHostUtil.h"

#include <fstream>
#include <stdexcept>

#include "assets/ResourceManager.h"
#include "common/Log.h"
#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/ui/Toggle.h"

namespace moon {

void LuaCallHostUtil::LoadMultAssets(const std::optional<std::vector<std::string>>& paths, LoadAssetFinish callBack,
                                     int type, bool returnBackPer) {
    if (!paths || paths->empty()) {
        if (callBack) callBack({}, std::nullopt);
        return;
    }
    if (ResourceManager* manager = ResourceManager::Instance()) {
        manager->LoadMultAssets(*paths, std::move(callBack), type, returnBackPer);
    }
}

void LuaCallHostUtil::WriteOutTextNew(const std::string& path, std::string_view text) {
    // Binary mode keeps the scripts' line ends as given; text mode would turn "\n" into "\r\n" on
    // Windows.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // This one test covers a failed open, where the write was skipped, as well as a failed write
    // call.
    if (!out) Log::Exception(Log::ExceptionRecord{"IOException", "cannot write " + path, {}});
}

bool LuaCallHostUtil::Raycast(const Ray& ray, RaycastHit& hit) { return Physics::Raycast(ray, hit); }

bool LuaCallHostUtil::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask, float& hitY) {
    bool hit = Physics::Raycast({origin, direction}, _raycastBuffer, maxDistance, layerMask);
    hitY = _raycastBuffer.point.y;
    return hit;
}

void LuaCallHostUtil::SetLayer(SceneObject& object, int layer) {
    object.VisitSubtree(SceneObject::Reach::All, [layer](SceneObject& each) {
        each.SetLayer(layer);
        return true;
    });
}

Toggle* LuaCallHostUtil::GetCurrToggle(const ToggleGroup& group) { return group.FirstActiveToggle(); }

RectTransform* LuaCallHostUtil::GetRectTransform(SceneObject& object) {
    // Null when the object has a plain Transform, as one outside the UI does.
    return dynamic_cast<RectTransform*>(&object.transform());
}

std::vector<UiRaycastResult> LuaCallHostUtil::UIRaycastAll() {
    EventSystem* events = EventSystem::current();
    return events ? events->RaycastAll(Input::pointerPosition()) : std::vector<UiRaycastResult>{};
}

void LuaCallHostUtil::ExitApp() { Application::Quit(0); }

}  // namespace moon
