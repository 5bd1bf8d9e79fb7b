#pragma once
// Object templates: a tree of scene objects written as JSON (a TemplateAsset's text),
// checked against the ComponentRegistry and built into the scene. The packer checks
// every template with CheckTemplate when it packs it; the engine checks again when it
// instantiates, because a bundle is outside input all the same.
//
// The form of one object, the root and every child alike:
//
//   {"name": "Square",                 required, a non-empty string
//    "layer": 5,                       an int; default 0
//    "active": false,                  default true
//    "rect": true,                     a RectTransform instead of a Transform; default false
//    "transform": {"localPosition": [0, 2, 0], "localRotation": [0, 90, 0]},
//                                      fields of Transform (localPosition, localScale,
//                                      localRotation in Euler degrees) or, with "rect",
//                                      of RectTransform (also anchorMin, anchorMax,
//                                      anchoredPosition, sizeDelta, pivot)
//    "components": [{"type": "Text", "fields": {"text": "Welcome", "fontSize": 18}}],
//                                      added in this order; "fields" may be left out
//    "children": [ ...objects of the same form... ]}
//
// A field value has the kind its field is registered with (ComponentRegistry.h): true,
// 3, 0.5, "text", [x, y], [x, y, z], [r, g, b, a?], or an asset reference
// {"bundle": "common/shared.ab", "asset": "emblem"}, which names a bundle by its path (the
// template's own or another) and an asset it holds. Unknown keys, component types and
// fields are refused, as is a value of the wrong kind; a refusal names the object by its
// path from the root ("Square/Sign") and the field.
//
// Main thread for Instantiate; CheckTemplate is pure and runs anywhere the registry is
// not being changed.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Asset.h"
#include "engine/ComponentRegistry.h"

namespace moon {

class SceneObject;
class Transform;

// One asset reference a template holds.
struct TemplateAssetReference {
    std::string objectPath;             // "Square/Sign"
    std::string field;                  // "RawImage.texture"
    std::string bundle;                 // "common/shared.ab"
    std::string asset;                  // "emblem"
    std::optional<AssetKind> assetKind;  // what the field needs; none: any kind
};

// The template's asset references in the order written, or why it is refused.
[[nodiscard]] std::expected<std::vector<TemplateAssetReference>, std::string> CheckTemplate(
    std::string_view json, const ComponentRegistry& registry = ComponentRegistry::Instance());

// The asset a reference names, or nullptr when there is none. The asset manager gives
// one that knows the bundles loaded; tests give a table.
using TemplateAssetResolver =
    std::function<std::shared_ptr<const Asset>(std::string_view bundle, std::string_view asset)>;

// Builds the template's objects under `parent` (nullptr: a root of the active scene)
// and answers the root. Components awake only once the whole tree is built, so a
// component's Awake sees its siblings and children in place. On any refusal (the
// template does not check, a reference does not resolve or resolves to the wrong kind,
// an object refuses a component) nothing is left behind and the reason is answered.
[[nodiscard]] std::expected<std::reference_wrapper<SceneObject>, std::string> Instantiate(
    const TemplateAsset& asset, Transform* parent, const TemplateAssetResolver& resolve,
    const ComponentRegistry& registry = ComponentRegistry::Instance());

}  // namespace moon
