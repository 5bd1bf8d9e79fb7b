#pragma once
// Components that only hold assets, filled by object templates: AtlasInfos (the sprites
// of an atlas, `spts`) and FontPrefabs (the game's fonts, `fonts`). The atlas and font
// utilities read them from the atlas and font templates. RegisterAssetHolders adds them
// to the component registry, so templates naming them pack and instantiate; the asset
// manager registers them when it starts, the packer before it checks templates.
// Main thread.

#include <memory>
#include <vector>

#include "engine/Asset.h"
#include "engine/Component.h"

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

}  // namespace moon
