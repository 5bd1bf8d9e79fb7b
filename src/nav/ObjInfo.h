#pragma once
// One thing placed in a map scene: a monster, NPC, collectible, transport point or spawn
// point, chosen by type and id from MonsterTypeAttribute's tables. A transport point
// also carries where it leads (ToMapId, ToX, ToY, TransType, Params), kept as data for
// the map export. Init shows the thing: it names the scene object after it and puts an
// instance of its template from the built-in resources under the object, turned by
// YRotation degrees about the vertical axis. The editing tools call Init after they
// change Type or TypeId; nothing calls it on its own, so a map scene loads without
// reading any table. Main thread.
//
//   info->Type = ObjType::怪物;
//   info->TypeId = 1010001;
//   info->Init();

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/Asset.h"
#include "engine/Component.h"
#include "engine/Object.h"
#include "nav/ObjType.h"

namespace moon {

class ObjInfo final : public Component {
public:
    ObjType Type = ObjType::请选择类型;
    std::int32_t TypeId = 0;
    float YRotation = 180;
    std::int32_t ToMapId = 0;
    std::int32_t ToX = 0;
    std::int32_t ToY = 0;
    std::int32_t TransType = 0;
    std::int32_t Params = 0;
    // The group key the tools list TypeId under (MonsterTypeAttribute::GroupKey).
    std::string MapId;

    // Filled by Init: the thing's template and config, and the instance shown.
    std::shared_ptr<const TemplateAsset> Prefab;
    std::optional<ObjConfig> config;
    Handle<SceneObject> CachedGo;

    // Removes every child object at once, then looks up the config of (Type, TypeId).
    // With one: the object takes the config's name and shows its template, if it has one
    // that loads. Without: the object takes the type's name ("出生点") and shows nothing.
    // A template that is missing or does not instantiate is logged; nothing is shown then.
    void Init();
    // Turns the shown instance to (0, yRot, 0); YRotation itself stays as it is.
    void UpdateYRotation(float yRot);
};

}  // namespace moon
