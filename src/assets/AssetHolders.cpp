#include "assets/AssetHolders.h"

#include "engine/ComponentRegistry.h"

namespace moon {

namespace {

// The setter of a list of assets of kind T.
template <class C, class T>
ComponentRegistry::Setter AssetList(std::vector<std::shared_ptr<const T>> C::*member) {
    return [member](Component& component, const nlohmann::json&, std::span<const std::shared_ptr<const Asset>> resolved) {
        auto& list = static_cast<C&>(component).*member;
        list.clear();
        for (const auto& asset : resolved) list.push_back(std::dynamic_pointer_cast<const T>(asset));
    };
}

}  // namespace

void RegisterAssetHolders(ComponentRegistry& registry) {
    registry.Register("AtlasInfos", ComponentRegistry::FactoryOf<AtlasInfos>())
        .AddField("spts", FieldKind::AssetReferenceList, AssetList(&AtlasInfos::spts), AssetKind::Sprite);
    registry.Register("FontPrefabs", ComponentRegistry::FactoryOf<FontPrefabs>())
        .AddField("fonts", FieldKind::AssetReferenceList, AssetList(&FontPrefabs::fonts), AssetKind::Font);
}

}  // namespace moon
