// The game fonts taken from the loaded font bundles, shader bundle paths, and file
// removal that stays inside the data directory.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/CommonUtil.h"
#include "assets/ResourceManager.h"
#include "assets/Util.h"
#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "engine/AssetBundleBuilder.h"
#include "engine/Engine.h"
#include "engine/Paths.h"
#include "support/StepUntilDone.h"
#include "support/TempDir.h"

namespace moon {
namespace {

namespace fs = std::filesystem;

class CommonUtilTest : public testing::Test {
protected:
    void SetUp() override { Paths::SetPersistentDataPath(data.str()); }
    void TearDown() override {
        CommonUtil::Reset();
        ResourceManager::Reset();
        ResourceManager::currentLoadNum = 0;
        FirstResource::Reset();
    }

    // The font template's bundle: the fonts "title" (its own) and "gamefont" (the
    // launcher's, registered by hand), and a reference to a bundle nobody loaded.
    ResourceManager& StartWithFontTemplate() {
        AssetBundleBuilder builder;
        EXPECT_TRUE(builder.AddFont("title", Bytes{0, 1, 0, 0}));
        EXPECT_TRUE(builder.AddTemplate("FontPrefab", R"({"name": "FontPrefab", "components": [{"type": "FontPrefabs",
            "fields": {"fonts": [{"bundle": "prefab/ui/common/fontprefab.ab", "asset": "title"},
                                 {"bundle": "lib/ttffont/gamefont.ab", "asset": "gamefont"},
                                 {"bundle": "lib/ttffont/elsewhere.ab", "asset": "serif"}]}}]})"));
        auto bytes = builder.Write();
        std::string key = "Android/prefab/ui/common/fontprefab.ab";
        data.Write("out/" + key, AsText(*bytes));
        FileDicPtr sd, ser;
        FirstResource::_ReadFileList(sd, key + "\t" + FirstUtil::Crc32(AsText(*bytes)) + "\t1\n");
        FirstResource::_ReadFileList(ser, "");
        ResourceManager& manager = *ResourceManager::Instance();
        manager.InitFileDic(nullptr, sd.get(), ser.get(), nullptr);
        manager.MualAddAsset(std::string(CommonUtil::GameFontPath), {nullptr, gameFont}, 1);
        return manager;
    }

    test::TempDir data, elsewhere;
    Engine engine;
    std::shared_ptr<const FontAsset> gameFont = std::make_shared<FontAsset>("gamefont", Bytes{0, 1, 0, 0});
};

TEST_F(CommonUtilTest, FontsComeFromTheGameFontAndTheLoadedTemplate) {
    ResourceManager& manager = StartWithFontTemplate();
    bool loaded = false;
    manager.LoadAsset(std::string(CommonUtil::FontPrefabPath),
                      LoadAssetFinish([&](const LoadedObject& object, const auto&) { loaded = bool(object); }), 1);
    ASSERT_TRUE(test::StepUntil(engine, [&] { return loaded; }));
    CommonUtil::SetGameFont();
    EXPECT_EQ(CommonUtil::GameFont, gameFont);
    ASSERT_EQ(CommonUtil::_fonts.size(), 2u) << "the unloaded bundle's font is left out";
    EXPECT_EQ(CommonUtil::GetFont("title")->name(), "title");
    EXPECT_EQ(CommonUtil::GetFont("serif"), gameFont) << "an unknown font falls back to the game font";
    EXPECT_TRUE(manager.haveLoadDic.at("prefab/ui/common/fontprefab.ab").bundle->unloaded())
        << "the template's bundle is released; its fonts stay";
}

TEST_F(CommonUtilTest, WithoutTheFontTemplateOnlyTheGameFontIsSet) {
    StartWithFontTemplate();
    CommonUtil::SetGameFont();
    EXPECT_EQ(CommonUtil::GameFont, gameFont);
    EXPECT_TRUE(CommonUtil::_fonts.empty());
}

TEST_F(CommonUtilTest, ShaderBundlePaths) {
    struct Case {
        std::string_view path, expected;
    };
    for (const Case& c : {Case{"Shader/UI/My.ab", "shader/ui/my.ab"}, Case{"Shader/UI/My", "shader/ui/my.ab"},
                          Case{"shader/x.AB", "shader/x.ab"}, Case{"", ".ab"}}) {
        EXPECT_EQ(CommonUtil::ChangeShaderPath(c.path), c.expected) << c.path;
    }
}

TEST_F(CommonUtilTest, FilesAreRemovedOnlyInsideTheDataDirectory) {
    data.Write("out/Android/ui/a.ab", "a");
    data.Write("out/Android/ui/b.ab", "b");
    data.Write("keep.txt", "k");
    elsewhere.Write("precious.txt", "p");
    CommonUtil::RemoveFile(Util::OutDir() + "Android/ui/a.ab");
    CommonUtil::RemoveFile(Util::OutDir() + "Android/ui/missing.ab");
    EXPECT_FALSE(fs::exists(data.path() / "out/Android/ui/a.ab"));
    EXPECT_TRUE(fs::exists(data.path() / "out/Android/ui/b.ab"));

    for (const std::string& outside : {(elsewhere.path() / "precious.txt").string(),
                                       data.str() + "/out/../../" + elsewhere.path().filename().string(),
                                       elsewhere.str(), data.str(), std::string()}) {
        CommonUtil::RemoveFile(outside);
        CommonUtil::RemoveDir(outside);
    }
    EXPECT_TRUE(fs::exists(elsewhere.path() / "precious.txt"));
    EXPECT_TRUE(fs::exists(data.path() / "keep.txt"));

    CommonUtil::RemoveOut();
    EXPECT_FALSE(fs::exists(data.path() / "out"));
    EXPECT_TRUE(fs::exists(data.path() / "keep.txt"));
}

}  // namespace
}  // namespace moon
