#include "nav/ObjInfo.h"

#include <vector>

#include "common/Log.h"
#include "engine/Resources.h"
#include "engine/SceneObject.h"
#include "engine/TemplateInstantiate.h"
#include "engine/Transform.h"
#include "nav/MonsterTypeAttribute.h"

namespace moon {

namespace {

// Built-in templates ship with the application rather than in bundles, so there is no
// bundle to resolve a reference in: a template that names one is refused, and logged.
std::shared_ptr<const Asset> NoBundleAsset(std::string_view, std::string_view) { return nullptr; }

void DestroyChildren(Transform& parent) {
    // Handles, because a child's OnDestroy may take a sibling with it.
    std::vector<Handle<SceneObject>> children;
    for (int i = 0; i < parent.childCount(); ++i) children.emplace_back(&parent.GetChild(i)->sceneObject());
    for (const auto& child : children) Object::DestroyImmediate(child.get());
}

}  // namespace

void ObjInfo::Init() {
    Prefab.reset();
    CachedGo = nullptr;
    DestroyChildren(transform());

    config = MonsterTypeAttribute::GetConfigByTypeId(Type, TypeId);
    if (config) {
        if (!config->Prefab.empty()) {
            auto resource = Resources::Load(config->Prefab);
            Prefab = std::dynamic_pointer_cast<const TemplateAsset>(resource);
            if (!Prefab) {
                Log::Error("ObjInfo: the built-in resource " + config->Prefab + " of " + config->name +
                           (resource ? " is not a template" : " is missing"));
            }
        }
        sceneObject().SetName(config->name);
    } else {
        sceneObject().SetName(ToString(Type));
    }
    if (!Prefab) return;

    auto made = Instantiate(*Prefab, &transform(), NoBundleAsset);
    if (!made) {
        Log::Error("ObjInfo: the template " + config->Prefab + " does not instantiate: " + made.error());
        return;
    }
    Transform& shown = made->get().transform();
    shown.localPosition = {};
    shown.localRotation = Quaternion::Euler(0, YRotation, 0);
    CachedGo = &made->get();
}

void ObjInfo::UpdateYRotation(float yRot) {
    if (SceneObject* shown = CachedGo.get()) shown->transform().localRotation = Quaternion::Euler(0, yRot, 0);
}

}  // namespace moon
