#pragma once
// The scripts' utility API beside the classes they see directly: loads, downloads and
// HTTP services of the asset manager (taken as the singleton each time), and a handful
// of scene, physics, UI and platform helpers. What only forwards lives in the binder
// (BindLuaCallHostUtil); what has behaviour of its own is here. All static; main thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/LoadAssetFinish.h"
#include "engine/MathTypes.h"
#include "engine/Physics.h"
#include "engine/ui/EventSystem.h"

namespace moon {

class LuaEnv;
class RectTransform;
class SceneObject;
class Toggle;
class ToggleGroup;

class LuaCallHostUtil {
public:
    // The hit record the origin-and-direction ray cast writes into.
    static inline RaycastHit _raycastBuffer;

    // With no paths the loader never answers, so the callback gets (none, none) at once.
    static void LoadMultAssets(const std::optional<std::vector<std::string>>& paths, LoadAssetFinish callBack,
                               int type, bool returnBackPer);
    // Writes the text to the path exactly as given, replacing the file: scripts use it
    // for files outside the out dir, so it is not confined to it. A failure goes to the
    // exception log only.
    static void WriteOutTextNew(const std::string& path, std::string_view text);

    [[nodiscard]] static bool Raycast(const Ray& ray, RaycastHit& hit);
    // Casts into _raycastBuffer; `hitY` is its hit point's y (after a miss, whatever the
    // record holds).
    [[nodiscard]] static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask, float& hitY);
    // The object's layer and, depth first in child order, every descendant's.
    static void SetLayer(SceneObject& object, int layer);
    [[nodiscard]] static Toggle* GetCurrToggle(const ToggleGroup& group);
    [[nodiscard]] static RectTransform* GetRectTransform(SceneObject& object);
    // The UI ray-cast targets under the pointer, in the current event system's order.
    [[nodiscard]] static std::vector<UiRaycastResult> UIRaycastAll();
    // Ends the process at once, through the platform's quit.
    static void ExitApp();
};

// moon.LuaCallHostUtil. A binder for LuaEnv::AddBinder.
void BindLuaCallHostUtil(LuaEnv& env);

}  // namespace moon
