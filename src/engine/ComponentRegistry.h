#pragma once
// The component types object templates may name (TemplateInstantiate.h): for each, a
// factory that adds it to a scene object and its fields, each with the kind of value
// the template writes and a setter that stores such a value. The packer checks every
// template against this table, and the engine builds objects through it, so a template
// that packs is one the engine knows how to build.
//
// The engine's own components (Transform, RectTransform, Text, Button, Slider, Toggle,
// ToggleGroup, Dropdown, Image, SpriteRenderer, RawImage) are registered when the registry
// is first used; a subsystem may register its own before it instantiates templates naming
// them. Values reach a setter already checked for their kind (CheckFieldValue), so setters
// only convert. Main thread (or the packer's one thread).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/Asset.h"
#include "engine/SceneObject.h"

namespace moon {

class Component;

enum class FieldKind {
    Bool, Int, Float, String, StringList, Vector2, Vector3, Color, AssetReference, AssetReferenceList
};

[[nodiscard]] std::string_view ToString(FieldKind kind);

// Why `value` is not a value of `kind` (naming what was expected), or nothing when it is.
// StringList: a list of strings; Vector2, Vector3: two or three numbers; Color: three or
// four numbers (r, g, b, a in 0..1, alpha 1 when left out); AssetReference:
// {"bundle": "<bundle path>.ab", "asset": "<name>"}; AssetReferenceList: a list of those.
[[nodiscard]] std::optional<std::string> CheckFieldValue(FieldKind kind, const nlohmann::json& value);

class ComponentRegistry {
public:
    // `resolved` holds the referenced assets of an AssetReference (one) or an
    // AssetReferenceList field (one per entry, in order); it is empty for other kinds.
    using Setter = std::function<void(Component& component, const nlohmann::json& value,
                                      std::span<const std::shared_ptr<const Asset>> resolved)>;
    // Adds the component to the object: nullptr when the object refused it.
    using Factory = std::function<Component*(SceneObject& object)>;

    struct Field {
        FieldKind kind = FieldKind::Bool;
        std::optional<AssetKind> assetKind;  // the kind the referenced assets must be; none: any
        Setter set;
    };
    struct Type {
        Factory add;  // empty for the transforms, which come with their object
        std::map<std::string, Field, std::less<>> fields;

        Type& AddField(std::string name, FieldKind kind, Setter set, std::optional<AssetKind> assetKind = {});
    };

    // The registry every template uses, with the engine's components in it.
    [[nodiscard]] static ComponentRegistry& Instance();

    // A new type, or the existing one of that name to add fields to.
    Type& Register(std::string name, Factory add);
    [[nodiscard]] const Type* Find(std::string_view name) const;

    template <class C>
    static Factory FactoryOf() {
        return [](SceneObject& object) -> Component* { return object.template AddComponent<C>(); };
    }

private:
    ComponentRegistry();
    std::map<std::string, Type, std::less<>> m_types;
};

}  // namespace moon
