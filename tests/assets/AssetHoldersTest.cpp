// The atlas and font templates the framework reads: their holders take lists of assets,
// each reference checked for its kind, in the order written.

#include <map>

#include <gtest/gtest.h>

#include "assets/AssetHolders.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/TemplateInstantiate.h"

namespace moon {
namespace {

// Registers the holders with the shared component registry before each test, so that the type
// names in the JSON can be resolved.
class AssetHoldersTest : public testing::Test {
protected:
    void SetUp() override { RegisterAssetHolders(ComponentRegistry::Instance()); }

    // Instantiates the JSON with no parent, looking each reference up under "bundle:name" in the
    // map below; a pair the map lacks answers null. On failure the result holds the error text.
    std::expected<std::reference_wrapper<SceneObject>, std::string> Build(const std::string& json) {
        TemplateAsset asset("t", json);
        return Instantiate(asset, nullptr, [this](std::string_view bundle, std::string_view name) {
            auto found = assets.find(std::string(bundle) + ":" + std::string(name));
            return found == assets.end() ? nullptr : found->second;
        });
    }

    Engine engine;
    // "notes" lies in the same bundle as the fonts but is a text asset: it is found, and so can
    // only be refused for its kind.
    std::map<std::string, std::shared_ptr<const Asset>> assets{
        {"fonts.ab:main", std::make_shared<FontAsset>("main", Bytes{0, 1, 0, 0})},
        {"fonts.ab:title", std::make_shared<FontAsset>("title", Bytes{0, 1, 0, 0})},
        {"fonts.ab:notes", std::make_shared<TextAsset>("notes", AssetKind::Text, Bytes{'x'})},
    };
};

TEST_F(AssetHoldersTest, TheFontTemplateListsItsFontsInOrder) {
    // "title" is written before "main", the reverse of the map's sorted order, so an order taken
    // from the map would show.
    auto built = Build(R"({"name": "FontPrefab", "components": [{"type": "FontPrefabs", "fields": {"fonts": [
        {"bundle": "fonts.ab", "asset": "title"}, {"bundle": "fonts.ab", "asset": "main"}]}}]})");
    ASSERT_TRUE(built) << built.error();
    const FontPrefabs* holder = built->get().GetComponent<FontPrefabs>();
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->fonts.size(), 2u);
    EXPECT_EQ(holder->fonts[0]->name(), "title");
    EXPECT_EQ(holder->fonts[1]->name(), "main");
}

TEST_F(AssetHoldersTest, EachEntryOfAListIsCheckedForItsKind) {
    auto built = Build(R"({"name": "FontPrefab", "components": [{"type": "FontPrefabs", "fields": {"fonts": [
        {"bundle": "fonts.ab", "asset": "main"}, {"bundle": "fonts.ab", "asset": "notes"}]}}]})");
    ASSERT_FALSE(built);
    // The index counts from 0: the first entry is a valid font, and the error must point at the
    // second.
    EXPECT_NE(built.error().find("FontPrefabs.fonts[1]"), std::string::npos) << built.error();
    EXPECT_EQ(SceneObject::Find("FontPrefab"), nullptr) << "nothing is left behind";
    // CheckTemplate gets only the JSON and no asset lookup, so a string in place of the list is
    // refused by its shape alone.
    auto check = CheckTemplate(R"({"name": "Atlas", "components": [{"type": "AtlasInfos", "fields": {"spts": "x"}}]})");
    ASSERT_FALSE(check);
    EXPECT_NE(check.error().find("a list of asset references"), std::string::npos) << check.error();
}

}  // namespace
}  // namespace moon
