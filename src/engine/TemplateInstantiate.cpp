/*
 * Turns a JSON description of an object tree into scene objects in two passes: a check that walks
 * the document and reports the first problem with its path, then a build that relies on that check
 * and looks names up without testing them. The check also collects asset references, which
 * CheckTemplate returns and Instantiate resolves into a map that the build reads. Checking,
 * resolving and building must therefore run in this order and against the same registry.
 */
#include "engine/TemplateInstantiate.h"

#include <map>
#include <utility>

#include "engine/Component.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"

namespace moon {

namespace {

using nlohmann::json;

// A key missing from this list makes the whole template fail, so a key that CheckObject or Build
// starts to read must be added here too.
constexpr std::string_view OBJECT_KEYS[] = {"name", "layer", "active", "rect", "transform", "components", "children"};
constexpr std::string_view COMPONENT_KEYS[] = {"type", "fields"};
// Deeper than any tree people author, and shallow enough that walking it recursively
// can never exhaust the stack, whatever a hostile bundle holds.
constexpr int MAX_DEPTH = 64;

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Reports only the first unlisted key, in the sorted order in which nlohmann::json keeps object
// keys. Checked against OBJECT_KEYS, {"name": "A", "tag": 1} gives: unknown key "tag", followed by
// the list of known ones.
template <std::size_t N>
std::optional<std::string> UnknownKey(const json& object, const std::string_view (&known)[N]) {
    for (const auto& [key, value] : object.items()) {
        bool listed = false;
        for (std::string_view name : known) listed = listed || key == name;
        if (listed) continue;
        std::string names;
        for (std::string_view name : known) names += (names.empty() ? "" : ", ") + std::string(name);
        return "unknown key " + Quoted(key) + " (known: " + names + ")";
    }
    return std::nullopt;
}

std::string FieldNames(const ComponentRegistry::Type& type) {
    std::string names;
    for (const auto& [name, field] : type.fields) names += (names.empty() ? "" : ", ") + name;
    return names.empty() ? "none" : names;
}

using References = std::vector<TemplateAssetReference>;

// Checks the fields of one component (or transform) of the object at `path`.
std::optional<std::string> CheckFields(const json& fields, const ComponentRegistry::Type& type,
                                       std::string_view typeName, const std::string& path, References& references) {
    if (!fields.is_object()) return path + ": the fields of " + Quoted(typeName) + " must be an object";
    for (const auto& [name, value] : fields.items()) {
        auto field = type.fields.find(name);
        if (field == type.fields.end()) {
            return path + ": " + std::string(typeName) + " has no field " + Quoted(name) + " (fields: " +
                   FieldNames(type) + ")";
        }
        // The value's shape is checked before it is read: the lookups of "bundle" and "asset"
        // below go through a const json, where operator[] requires the key to exist.
        if (auto wrong = CheckFieldValue(field->second.kind, value)) {
            return path + ": field " + std::string(typeName) + "." + name + " " + *wrong;
        }
        // Names the place for later messages: element 1 of a list field icons on a type Menu is
        // recorded as Menu.icons[1], next to the object's path.
        std::string fieldName = std::string(typeName) + "." + name;
        if (field->second.kind == FieldKind::AssetReference) {
            references.push_back({path, fieldName, value["bundle"].get<std::string>(), value["asset"].get<std::string>(),
                                  field->second.assetKind});
        } else if (field->second.kind == FieldKind::AssetReferenceList) {
            for (std::size_t i = 0; i < value.size(); ++i) {
                references.push_back({path, fieldName + "[" + std::to_string(i) + "]",
                                      value[i]["bundle"].get<std::string>(), value[i]["asset"].get<std::string>(),
                                      field->second.assetKind});
            }
        }
    }
    return std::nullopt;
}

// Checks one object, then its subtree depth-first, and stops at the first problem, so the
// references are complete only when nothing is returned. The parent's path in `where` identifies
// the object until its own name is known to be usable.
std::optional<std::string> CheckObject(const json& object, const std::string& where, int depth,
                                       const ComponentRegistry& registry, References& references) {
    // The root is depth 0, so an object at depth 64 still passes and one at 65 is refused. Build
    // recurses without a limit of its own and relies on this one.
    if (depth > MAX_DEPTH) return where + ": objects nest deeper than " + std::to_string(MAX_DEPTH) + " levels";
    if (!object.is_object()) return where + ": an object must be a JSON object";
    if (!object.contains("name") || !object["name"].is_string() ||
        object["name"].get_ref<const std::string&>().empty()) {
        return where + ": \"name\" must be a non-empty string";
    }
    // The top object drops the "(root)" placeholder: a root Menu gives "Menu", and its child Bar
    // gives "Menu/Bar".
    std::string path = depth == 0 ? object["name"].get<std::string>() : where + "/" + object["name"].get<std::string>();
    if (auto unknown = UnknownKey(object, OBJECT_KEYS)) return path + ": " + *unknown;
    // These kinds are checked before the transform, because object.value("rect", false) below
    // throws when the stored type does not convert to a boolean.
    for (auto [key, kind] :
         {std::pair{"layer", FieldKind::Int}, {"active", FieldKind::Bool}, {"rect", FieldKind::Bool}}) {
        if (!object.contains(key)) continue;
        if (auto wrong = CheckFieldValue(kind, object[key])) return path + ": " + Quoted(key) + " " + *wrong;
    }
    if (object.contains("transform")) {
        std::string_view typeName = object.value("rect", false) ? "RectTransform" : "Transform";
        const ComponentRegistry::Type* type = registry.Find(typeName);
        if (!type) return path + ": no " + std::string(typeName) + " is registered";
        if (auto wrong = CheckFields(object["transform"], *type, typeName, path, references)) return wrong;
    }
    if (object.contains("components")) {
        const json& components = object["components"];
        if (!components.is_array()) return path + ": \"components\" must be a list";
        for (const json& component : components) {
            if (!component.is_object()) return path + ": each component must be an object";
            if (auto unknown = UnknownKey(component, COMPONENT_KEYS)) return path + ": a component: " + *unknown;
            if (!component.contains("type") || !component["type"].is_string()) {
                return path + ": a component's \"type\" must be a string";
            }
            const std::string& typeName = component["type"].get_ref<const std::string&>();
            const ComponentRegistry::Type* type = registry.Find(typeName);
            // A registered type whose add is empty is refused as well, since Build calls add
            // without testing it.
            if (!type || !type->add) return path + ": unknown component type " + Quoted(typeName);
            if (component.contains("fields")) {
                if (auto wrong = CheckFields(component["fields"], *type, typeName, path, references)) return wrong;
            }
        }
    }
    if (object.contains("children")) {
        const json& children = object["children"];
        if (!children.is_array()) return path + ": \"children\" must be a list";
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (auto wrong = CheckObject(children[i], path, depth + 1, registry, references)) return wrong;
        }
    }
    return std::nullopt;
}

// The third argument turns off parse exceptions, so malformed text comes back as a discarded value
// and becomes an ordinary error result.
std::expected<json, std::string> Parse(std::string_view text) {
    json document = json::parse(text, nullptr, false);
    if (document.is_discarded()) return std::unexpected(std::string("the template is not JSON"));
    return document;
}

using Resolved = std::map<std::pair<std::string, std::string>, std::shared_ptr<const Asset>>;

// Hands each value to its field's setter together with the assets it refers to. An unknown name
// would dereference end() and an unresolved reference would make at() throw, so the fields must
// have passed CheckFields with the same registry and their references must be in the map.
void ApplyFields(Component& component, const json& fields, const ComponentRegistry::Type& type,
                 const Resolved& resolved) {
    for (const auto& [name, value] : fields.items()) {
        const ComponentRegistry::Field& field = type.fields.find(name)->second;
        auto take = [&resolved](const json& reference) {
            return resolved.at({reference["bundle"].get<std::string>(), reference["asset"].get<std::string>()});
        };
        // Stays empty for plain kinds, holds one asset for AssetReference and, for a list, one per
        // element in JSON order, repeats included.
        std::vector<std::shared_ptr<const Asset>> assets;
        if (field.kind == FieldKind::AssetReference) assets.push_back(take(value));
        if (field.kind == FieldKind::AssetReferenceList) {
            for (const json& reference : value) assets.push_back(take(reference));
        }
        field.set(component, value, assets);
    }
}

// Builds a checked object under `parent`; the reason when an object refuses a component.
std::optional<std::string> Build(const json& object, Transform* parent, const std::string& where, bool isRoot,
                                 const ComponentRegistry& registry, const Resolved& resolved, SceneObject*& made) {
    bool rect = object.value("rect", false);
    SceneObject& built = SceneObject::Create(object["name"].get<std::string>(), parent,
                                             rect ? TransformKind::Rect : TransformKind::Plain);
    // Set before anything can fail, so that after a refusal the caller holds the half-built root
    // and can destroy it.
    made = &built;
    std::string path = isRoot ? built.name() : where + "/" + built.name();
    // The root stays inactive until the tree is complete (Instantiate); a child takes
    // its own flag at once, which wakes nothing under an inactive root.
    built.SetActive(isRoot ? false : object.value("active", true));
    built.SetLayer(object.value("layer", 0));
    if (object.contains("transform")) {
        ApplyFields(built.transform(), object["transform"], *registry.Find(rect ? "RectTransform" : "Transform"),
                    resolved);
    }
    for (const json& entry : object.value("components", json::array())) {
        const std::string& typeName = entry["type"].get_ref<const std::string&>();
        const ComponentRegistry::Type& type = *registry.Find(typeName);
        // Under the inactive root the added component is not awoken yet, so its Awake will find
        // the fields set just below.
        Component* component = type.add(built);
        if (!component) return path + ": the object refused component " + Quoted(typeName);
        if (entry.contains("fields")) ApplyFields(*component, entry["fields"], type, resolved);
    }
    for (const json& child : object.value("children", json::array())) {
        SceneObject* ignored = nullptr;
        if (auto refused = Build(child, &built.transform(), path, false, registry, resolved, ignored)) return refused;
    }
    return std::nullopt;
}

}  // namespace

// Runs the same parse and check as Instantiate but creates and resolves nothing. References come
// back in walk order: an object's transform, its components, then its children, with duplicates
// kept.
std::expected<std::vector<TemplateAssetReference>, std::string> CheckTemplate(std::string_view text,
                                                                              const ComponentRegistry& registry) {
    auto document = Parse(text);
    if (!document) return std::unexpected(document.error());
    References references;
    if (auto wrong = CheckObject(*document, "(root)", 0, registry, references)) return std::unexpected(*wrong);
    return references;
}

// The text is parsed and checked on each call, because Build needs a document that has passed
// against the very registry given here.
std::expected<std::reference_wrapper<SceneObject>, std::string> Instantiate(const TemplateAsset& asset,
                                                                            Transform* parent,
                                                                            const TemplateAssetResolver& resolve,
                                                                            const ComponentRegistry& registry) {
    auto fail = [&](const std::string& reason) {
        return std::unexpected("template " + Quoted(asset.name()) + ": " + reason);
    };
    auto document = Parse(asset.json());
    if (!document) return fail(document.error());
    References references;
    if (auto wrong = CheckObject(*document, "(root)", 0, registry, references)) return fail(*wrong);

    // Every reference is resolved before the first object is made, so a missing asset
    // leaves nothing to undo.
    Resolved resolved;
    for (const TemplateAssetReference& reference : references) {
        auto key = std::pair{reference.bundle, reference.asset};
        if (resolved.contains(key)) continue;
        // Without a resolver the lookup yields null, so a template with references fails at its
        // first one, while one without references still builds.
        std::shared_ptr<const Asset> found = resolve ? resolve(reference.bundle, reference.asset) : nullptr;
        std::string named = reference.objectPath + ": field " + reference.field + " names asset " +
                            Quoted(reference.asset) + " of " + reference.bundle;
        if (!found) return fail(named + ", which is not there");
        if (reference.assetKind && found->kind() != *reference.assetKind) {
            return fail(named + ", which is a " + std::string(ToString(found->kind())) + ", not a " +
                        std::string(ToString(*reference.assetKind)));
        }
        resolved.emplace(std::move(key), std::move(found));
    }

    SceneObject* root = nullptr;
    if (auto refused = Build(*document, parent, "", true, registry, resolved, root)) {
        // Destroying the root takes the children built so far with it. Their components were never
        // awoken, as the root has stayed inactive.
        Object::DestroyImmediate(root);
        return fail(*refused);
    }
    // Activation comes last, so components wake only when the whole tree stands and its fields are
    // set. Under an inactive parent they stay asleep until it becomes active.
    root->SetActive(document->value("active", true));
    return std::ref(*root);
}

}  // namespace moon
