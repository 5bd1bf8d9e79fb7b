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

std::expected<std::vector<std::shared_ptr<const Asset>>, std::string> HeldByRoot(
    const TemplateAsset& asset, std::string_view field, const TemplateAssetResolver& resolve) {
    auto references = CheckTemplate(asset.json());
    if (!references) return std::unexpected(references.error());
    std::vector<std::shared_ptr<const Asset>> held;
    for (const TemplateAssetReference& reference : *references) {
        // The root's references are the ones whose object path has no parent in it; a
        // list's entries are named with their index ("AtlasInfos.spts[1]").
        std::string_view named = reference.field;
        bool inField = named.starts_with(field) && (named.size() == field.size() || named[field.size()] == '[');
        if (!inField || reference.objectPath.find('/') != std::string::npos) continue;
        if (auto found = resolve(reference.bundle, reference.asset)) held.push_back(std::move(found));
    }
    return held;
}

}  // namespace moon
