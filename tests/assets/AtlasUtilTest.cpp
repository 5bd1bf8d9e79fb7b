// Sprites set by atlas and sprite name, against atlas bundles the builder writes into a
// temp out dir: requests that join one load, an image destroyed while its atlas loads,
// an atlas that cannot be loaded, and the same through the Lua bindings.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/AssetBindings.h"
#include "assets/AtlasUtil.h"
#include "assets/ResourceManager.h"
#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "engine/AssetBundleBuilder.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/Paths.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "lua/LuaEnv.h"
#include "OutDirBundles.h"
#include "support/StepUntilDone.h"
#include "support/TempDir.h"

namespace moon {
namespace {

// Points the persistent data path at a temp directory, where the bundles are written, and records
// the console lines. The atlas and resource managers keep static state, so each test must leave
// them reset for the next.
class AtlasUtilTest : public testing::Test {
protected:
    void SetUp() override {
        Paths::SetPersistentDataPath(data.str());
        // The callback holds this fixture's address, so TearDown has to unsubscribe it before the
        // fixture and its lines go away.
        console = Console::Subscribe([this](const ConsoleLine& line) { lines.push_back(line.text); });
    }
    void TearDown() override {
        Console::Unsubscribe(console);
        AtlasUtil::Reset();
        ResourceManager::Reset();
        FirstResource::Reset();
    }

    // The atlas "icons": sprites sword (16x8) and shield, and a sprite sword2 that the
    // bundle holds but the atlas does not list; answers its list line.
    std::string IconsAtlas() {
        AssetBundleBuilder builder;
        // The pixel data is 32 * 32 * 4 = 4096 bytes, four for each pixel.
        EXPECT_TRUE(builder.AddTexture("sheet", Texture2D{32, 32, Bytes(32 * 32 * 4, 255)}));
        // The last two numbers of the rectangle are the size: 16 by 8 here, which the native-size
        // check relies on.
        EXPECT_TRUE(builder.AddSprite("sword", {"sheet", {0, 0, 16, 8}, {0.5f, 0.5f}, {}}));
        EXPECT_TRUE(builder.AddSprite("shield", {"sheet", {16, 0, 8, 8}, {0.5f, 0.5f}, {}}));
        EXPECT_TRUE(builder.AddSprite("sword2", {"sheet", {0, 8, 24, 12}, {0.5f, 0.5f}, {}}));
        // The fragment stops just before the asset's name, so each list entry is the fragment
        // followed by a name and a closing brace. The name "sword2" is left out of that list on
        // purpose of the test.
        std::string self = R"("bundle": "lib/atlas/icons/icons_atlas.ab", "asset": )";
        EXPECT_TRUE(builder.AddTemplate("icons_atlas", R"({"name": "icons_atlas", "components": [{"type": "AtlasInfos",
            "fields": {"spts": [{)" + self + R"("sword"}, {)" + self + R"("shield"}]}}]})"));
        return test::WriteOutBundle(data, "lib/atlas/icons/icons_atlas.ab", builder);
    }

    ResourceManager& Start(const std::string& downloaded) { return test::StartOnDownloaded(downloaded); }

    // Created with a rect transform, which the tests rely on when they cast transform() to
    // RectTransform to read sizeDelta.
    Image& NewImage(const std::string& name) {
        return *SceneObject::Create(name, nullptr, TransformKind::Rect).AddComponent<Image>();
    }

    bool StepUntil(const std::function<bool()>& done) { return test::StepUntil(engine, done); }
    // Counts whole lines equal to the text; a line that merely contains it does not count.
    int Count(const std::string& text) { return static_cast<int>(std::count(lines.begin(), lines.end(), text)); }

    test::TempDir data;
    Engine engine;
    Console::SubscriptionId console{};
    std::vector<std::string> lines;
};

TEST_F(AtlasUtilTest, TwoImagesWaitingForOneAtlasShareItsLoadAndBothGetTheirSprites) {
    ResourceManager& manager = Start(IconsAtlas());
    Image& sword = NewImage("Sword");
    Image& shield = NewImage("Shield");
    // Only this request passes true, for the native size, so the two images differ in sizeDelta
    // afterwards although they share the load.
    AtlasUtil::SetSprite(&sword, "icons", "sword", true);
    AtlasUtil::SetSprite(&shield, "icons", "shield", false);
    EXPECT_EQ(ResourceManager::currentLoadNum, 1) << "the second request joins the first";
    ASSERT_TRUE(StepUntil([&] { return sword.sprite && shield.sprite; }));
    EXPECT_EQ(sword.sprite->name(), "sword");
    EXPECT_EQ(static_cast<RectTransform&>(sword.transform()).sizeDelta, (Vector2{16, 8})) << "native size";
    EXPECT_EQ(static_cast<RectTransform&>(shield.transform()).sizeDelta, (Vector2{100, 100})) << "the default size: no native size asked";
    // One load, but a use count of 2: each of the two waiting requests counts as a use of the
    // bundle.
    EXPECT_EQ(manager.resUseNum.at("lib/atlas/icons/icons_atlas.ab"), 2);

    // Registered now: answered at once; a sprite the atlas lacks changes nothing.
    AtlasUtil::SetSprite(&shield, "icons", "sword", false);
    // No engine step lies between the call and this check, so the sprite must have been set within
    // the call.
    EXPECT_EQ(shield.sprite->name(), "sword");
    AtlasUtil::SetSprite(&shield, "icons", "sword2", false);
    EXPECT_EQ(shield.sprite->name(), "sword") << "sword2 is in the bundle but not in the atlas's list";
    EXPECT_EQ(AtlasUtil::GetSprite("icons", "nothing"), nullptr);
    // Sword and shield only: the dictionary follows the atlas's list, not the three sprites in the
    // bundle. An atlas never asked for has no dictionary at all, rather than an empty one.
    EXPECT_EQ(AtlasUtil::GetSpriteDic("icons")->size(), 2u);
    EXPECT_EQ(AtlasUtil::GetSpriteDic("other"), nullptr);
}

TEST_F(AtlasUtilTest, ARendererDestroyedWhileItsAtlasLoadsIsLoggedAndLeftAlone) {
    Start(IconsAtlas());
    SceneObject& object = SceneObject::Create("Banner");
    // Held by a handle rather than a reference, because the renderer is destroyed while the
    // request is still waiting.
    Handle<SpriteRenderer> renderer(object.AddComponent<SpriteRenderer>());
    AtlasUtil::SetSpriteRenderer(renderer, "icons", "shield");
    Object::DestroyImmediate(&object);
    // There is no renderer left to watch, so the wait is for the atlas itself to be registered:
    // the load must finish even though its requester is gone.
    ASSERT_TRUE(StepUntil([&] { return AtlasUtil::GetSpriteDic("icons") != nullptr; }));
    // The expected line says that the picture was deleted; it must appear exactly once.
    EXPECT_EQ(Count("图片被删除"), 1);
}

TEST_F(AtlasUtilTest, AnAtlasThatCannotBeLoadedEndsTheRequestAndIsNotAskedForAgain) {
    Start("");  // in no index: the loader answers with nothing, at once
    Image& image = NewImage("Lost");
    // A list rather than a flag, so that a callback that never came and one that came twice both
    // fail the comparison below.
    std::vector<bool> preloaded;
    AtlasUtil::SetSprite(&image, "missing", "x", false);
    AtlasUtil::PreloadAtlas("missing", LoadAssetFinish([&](const LoadedObject& object, const std::optional<std::string>&) {
        preloaded.push_back(static_cast<bool>(object));
    }));
    engine.Step(0.02);
    EXPECT_EQ(image.sprite, nullptr);
    EXPECT_EQ(preloaded, std::vector<bool>{false}) << "the preload's caller still hears back";
    EXPECT_EQ(AtlasUtil::GetSpriteDic("missing"), nullptr);
    // No load may stay counted as running after the failure.
    EXPECT_EQ(ResourceManager::currentLoadNum, 0);
    // The two lines match the two requests made, one by SetSprite and one by PreloadAtlas.
    EXPECT_EQ(Count("atlas missing: no template missing_atlas could be loaded"), 2);
}

TEST_F(AtlasUtilTest, ScriptsSetSpritesThroughTheBindings) {
    Start(IconsAtlas());
    // The script below finds this object by its name, so it must exist before the chunk runs.
    NewImage("Hero");
    LuaEnv env;
    BindAssets(env);
    // The chunk starts the request and leaves two global functions for the C++ side. Shown answers
    // an empty string until the sprite has arrived; Listed sorts the names because pairs visits
    // them in no fixed order.
    ASSERT_TRUE(env.DoString(R"(
        local image = moon.SceneObject.Find("Hero"):GetComponent("Image")
        moon.AtlasUtil.SetSprite(image, "icons", "shield", true)
        function Shown() return image.sprite and image.sprite.name or "" end
        function Listed()
            local names = {}
            for name in pairs(moon.AtlasUtil.GetSpriteDic("icons")) do names[#names + 1] = name end
            table.sort(names)
            return table.concat(names, ",")
        end)",
                             "test"));
    // Shown is called again after each check of the condition, so the wait sees the sprite through
    // the binding as a script would.
    auto shown = env.Global<std::string()>("Shown");
    ASSERT_TRUE(StepUntil([&] { return !shown().empty(); }));
    EXPECT_EQ(shown(), "shield");
    EXPECT_EQ(env.Global<std::string()>("Listed")(), "shield,sword");
}

}  // namespace
}  // namespace moon
