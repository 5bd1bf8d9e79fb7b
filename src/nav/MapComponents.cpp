/*
 * Registers a factory and named field setters for two components, so a template's JSON values can
 * be written into freshly made objects. Each setter receives the base Component, casts it to the
 * class it was registered under and stores the converted value. The setters check nothing
 * themselves: a JSON value of the wrong kind makes nlohmann's get throw to whoever applies the
 * field.
 */
#include "nav/MapComponents.h"

#include "engine/ComponentRegistry.h"
#include "nav/MapInfo.h"
#include "nav/ObjInfo.h"

namespace moon {

namespace {

using nlohmann::json;

// Builds the setter for one int member. The member pointer is captured by value, so the setter
// outlives this call.
template <class C>
ComponentRegistry::Setter IntField(std::int32_t C::*member) {
    // The cast is unchecked, so C must be the class registered under the same component name.
    return [member](Component& component, const json& value, const auto&) {
        static_cast<C&>(component).*member = value.get<std::int32_t>();
    };
}

}  // namespace

void RegisterMapComponents(ComponentRegistry& registry) {
    registry.Register("MapInfo", ComponentRegistry::FactoryOf<MapInfo>())
        .AddField("MapId", FieldKind::Int, IntField(&MapInfo::MapId))
        .AddField("MapLevel", FieldKind::Int, IntField(&MapInfo::MapLevel))
        .AddField("MapType", FieldKind::Int, IntField(&MapInfo::MapType));
    registry.Register("ObjInfo", ComponentRegistry::FactoryOf<ObjInfo>())
        .AddField("Type", FieldKind::Int,
                  [](Component& component, const json& value, const auto&) {
                      // Any number, as map data may hold a type this build has no name for.
                      static_cast<ObjInfo&>(component).Type = static_cast<ObjType>(value.get<std::int32_t>());
                  })
        .AddField("TypeId", FieldKind::Int, IntField(&ObjInfo::TypeId))
        .AddField("YRotation", FieldKind::Float,
                  [](Component& component, const json& value, const auto&) {
                      static_cast<ObjInfo&>(component).YRotation = value.get<float>();
                  })
        .AddField("ToMapId", FieldKind::Int, IntField(&ObjInfo::ToMapId))
        .AddField("ToX", FieldKind::Int, IntField(&ObjInfo::ToX))
        .AddField("ToY", FieldKind::Int, IntField(&ObjInfo::ToY))
        .AddField("TransType", FieldKind::Int, IntField(&ObjInfo::TransType))
        .AddField("Params", FieldKind::Int, IntField(&ObjInfo::Params))
        .AddField("MapId", FieldKind::String, [](Component& component, const json& value, const auto&) {
            // Text here, unlike MapInfo's integer MapId; a JSON number throws.
            static_cast<ObjInfo&>(component).MapId = value.get<std::string>();
        });
}

}  // namespace moon
