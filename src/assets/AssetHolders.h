#pragma once
// Components that only hold assets, filled by object templates: AtlasInfos (the sprites
// of an atlas, `spts`) and FontPrefabs (the game's fonts, `fonts`). The atlas and font
// utilities read them from the atlas and font templates. RegisterAssetHolders adds them
// to the component registry, so templates naming them pack and instantiate; the asset
// manager registers them when it starts, the packer before it checks templates.
// Main thread.

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Asset.h"
#include "engine/Component.h"
#include "engine/TemplateInstantiate.h"

namespace moon {

class ComponentRegistry;

class AtlasInfos final : public Component {
public:
    std::vector<std::shared_ptr<const SpriteAsset>> spts;
};

class FontPrefabs final : public Component {
public:
    std::vector<std::shared_ptr<const FontAsset>> fonts;
};

void RegisterAssetHolders(ComponentRegistry& registry);

// The assets the template's root object lists in `field` ("AtlasInfos.spts"), in the
// order written, read from the template's text without building its objects. A
// reference that does not resolve is left out; a template that does not check is
// answered with the reason.
[[nodiscard]] std::expected<std::vector<std::shared_ptr<const Asset>>, std::string> HeldByRoot(
    const TemplateAsset& asset, std::string_view field, const TemplateAssetResolver& resolve);

}  // namespace moon
