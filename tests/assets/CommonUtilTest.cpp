// The game fonts taken from the loaded font bundles, shader bundle paths, and file
// removal that stays inside the data directory.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/CommonUtil.h"
#include "assets/GrayUtil.h"
#include "assets/ResourceManager.h"
#include "assets/Util.h"
#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "engine/AssetBundleBuilder.h"
#include "engine/Engine.h"
#include "engine/Material.h"
#include "engine/Paths.h"
#include "engine/Physics.h"
#include "engine/SceneObject.h"
#include "engine/SkinnedMeshRenderer.h"
#include "engine/Transform.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "OutDirBundles.h"
#include "support/StepUntilDone.h"
#include "support/TempDir.h"

namespace moon {
namespace {

namespace fs = std::filesystem;

// Covers the font and shader caches, the graying of a UI tree, the fitting of box colliders, and
// file removal confined to the data directory. Font and shader tests write bundles into the out
// dir, list them as downloaded through a Start helper, and load them with Load; listing alone does
// not load a bundle, and several tests rely on that difference. The caches are static, so TearDown
// clears them along with the manager.
class CommonUtilTest : public testing::Test {
protected:
    void SetUp() override { Paths::SetPersistentDataPath(data.str()); }
    void TearDown() override {
        GrayUtil::Reset();
        CommonUtil::Reset();
        ResourceManager::Reset();
        FirstResource::Reset();
    }

    std::string Write(const std::string& bundlePath, AssetBundleBuilder& builder) {
        return test::WriteOutBundle(data, bundlePath, builder);
    }
    ResourceManager& Start(const std::string& downloaded) { return test::StartOnDownloaded(downloaded); }

    // The font template's bundle: the fonts "title" (its own) and "gamefont" (the
    // launcher's, registered by hand), and a reference to a bundle nobody loaded.
    ResourceManager& StartWithFontTemplate() {
        AssetBundleBuilder builder;
        EXPECT_TRUE(builder.AddFont("title", Bytes{0, 1, 0, 0}));
        // Of the three references, "title" lies in the template's own bundle, "gamefont" is
        // registered below, and "serif" points to a bundle that is not there, so two can be
        // resolved.
        EXPECT_TRUE(builder.AddTemplate("FontPrefab", R"({"name": "FontPrefab", "components": [{"type": "FontPrefabs",
            "fields": {"fonts": [{"bundle": "prefab/ui/common/fontprefab.ab", "asset": "title"},
                                 {"bundle": "lib/ttffont/gamefont.ab", "asset": "gamefont"},
                                 {"bundle": "lib/ttffont/elsewhere.ab", "asset": "serif"}]}}]})"));
        ResourceManager& manager = Start(Write("prefab/ui/common/fontprefab.ab", builder));
        // The record has no bundle, just the font asset, so the game font counts as loaded without
        // a file in the out dir.
        manager.MualAddAsset(std::string(CommonUtil::GameFontPath), {nullptr, gameFont}, 1);
        return manager;
    }

    // The gray shader's bundle, and one more shader bundle.
    ResourceManager& StartWithShaders() {
        AssetBundleBuilder gray, glow;
        EXPECT_TRUE(gray.AddShader("ui-default-gray", {"UI/DefaultGray", {"_MainTex", "_GrayAmount"}}));
        EXPECT_TRUE(glow.AddShader("glow", {"FX/Glow", {"_MainTex"}}));
        return Start(Write(std::string(GrayUtil::GrayShaderPath), gray) + Write("shader/fx/glow.ab", glow));
    }

    // The flag is set only by an answer that holds something, so a load that ends with nothing
    // does not count as success.
    bool Load(ResourceManager& manager, const std::string& path) {
        bool loaded = false;
        manager.LoadAsset(path, LoadAssetFinish([&](const LoadedObject& object, const auto&) { loaded = bool(object); }),
                          1);
        return test::StepUntil(engine, [&] { return loaded; });
    }

    // `elsewhere` is a second directory outside the persistent path, there to show that removals
    // do not reach it.
    test::TempDir data, elsewhere;
    Engine engine;
    std::shared_ptr<const FontAsset> gameFont = std::make_shared<FontAsset>("gamefont", Bytes{0, 1, 0, 0});
};

TEST_F(CommonUtilTest, FontsComeFromTheGameFontAndTheLoadedTemplate) {
    ResourceManager& manager = StartWithFontTemplate();
    ASSERT_TRUE(Load(manager, std::string(CommonUtil::FontPrefabPath)));
    CommonUtil::SetGameFont();
    EXPECT_EQ(CommonUtil::GameFont, gameFont);
    ASSERT_EQ(CommonUtil::_fonts.size(), 2u) << "the unloaded bundle's font is left out";
    EXPECT_EQ(CommonUtil::GetFont("title")->name(), "title");
    // "serif" is named in the template but its bundle was not loaded, so it never entered _fonts
    // and is treated like any unknown name.
    EXPECT_EQ(CommonUtil::GetFont("serif"), gameFont) << "an unknown font falls back to the game font";
    EXPECT_TRUE(manager.haveLoadDic.at("prefab/ui/common/fontprefab.ab").bundle->unloaded())
        << "the template's bundle is released; its fonts stay";
}

TEST_F(CommonUtilTest, WithoutTheFontTemplateOnlyTheGameFontIsSet) {
    StartWithFontTemplate();
    // The template is listed as downloaded but has not been loaded, so only the font registered by
    // hand is available.
    CommonUtil::SetGameFont();
    EXPECT_EQ(CommonUtil::GameFont, gameFont);
    EXPECT_TRUE(CommonUtil::_fonts.empty());
}

TEST_F(CommonUtilTest, ShaderBundlePaths) {
    struct Case {
        std::string_view path, expected;
    };
    // The path is lowered, and ".ab" is added only where it is missing. "shader/x.AB" therefore
    // becomes "shader/x.ab" and does not get a second ending, while an empty path ends up as the
    // bare ending.
    for (const Case& c : {Case{"Shader/UI/My.ab", "shader/ui/my.ab"}, Case{"Shader/UI/My", "shader/ui/my.ab"},
                          Case{"shader/x.AB", "shader/x.ab"}, Case{"", ".ab"}}) {
        EXPECT_EQ(CommonUtil::ChangeShaderPath(c.path), c.expected) << c.path;
    }
}

TEST_F(CommonUtilTest, ShadersComeFromTheirLoadedBundlesOrTheBuiltInsAndStayCached) {
    ResourceManager& manager = StartWithShaders();
    ASSERT_TRUE(Load(manager, std::string(GrayUtil::GrayShaderPath)));
    // The first argument is the name to cache under, not a check on the shader: the bundle's
    // shader calls itself "UI/DefaultGray" and is returned for "UI/Gray" all the same.
    EXPECT_EQ(CommonUtil::GetShader("UI/Gray", "Shader/UI/ui-default-gray")->shaderName(), "UI/DefaultGray");
    // An empty bundle path means the shader is looked up by name among the built-ins.
    EXPECT_EQ(CommonUtil::GetShader("UI/Default", ""), Shader::Find("UI/Default"));
    EXPECT_EQ(CommonUtil::GetShader("Nothing/Built", ""), nullptr);
    EXPECT_FALSE(CommonUtil::_shaderDic.contains("Nothing/Built")) << "a missing built-in is not cached";

    // Not loaded yet: the built-in of that name, or none, is cached and stays so.
    EXPECT_EQ(CommonUtil::GetShader("Unlit/Texture", "shader/fx/glow"), Shader::Find("Unlit/Texture"));
    // No built-in has this name, so the result is null. Unlike the lookup with an empty path
    // above, this null is cached, and loading the bundle afterwards does not change the answer.
    EXPECT_EQ(CommonUtil::GetShader("FX/Glow", "shader/fx/glow"), nullptr);
    ASSERT_TRUE(Load(manager, "shader/fx/glow.ab"));
    EXPECT_EQ(CommonUtil::GetShader("FX/Glow", "shader/fx/glow"), nullptr) << "the cached none";
    CommonUtil::AddShader("FX/Glow", "shader/fx/glow");
    // An empty bundle path is enough here, because the cache is consulted before the built-ins.
    EXPECT_EQ(CommonUtil::GetShader("FX/Glow", "")->shaderName(), "FX/Glow") << "AddShader replaces it";
}

TEST_F(CommonUtilTest, SetShaderGivesTheLoadedShaderOnTheNextCall) {
    StartWithShaders();
    Material material(Shader::Find("UI/Default"));
    // The glow bundle is listed but not loaded, so this call starts the load and clears the
    // material's previous shader in the meantime.
    CommonUtil::SetShader(material, "FX/Glow", "shader/fx/glow");
    EXPECT_EQ(material.shader, nullptr) << "none while the bundle loads";
    ASSERT_TRUE(test::StepUntil(engine, [] { return CommonUtil::_shaderDic.contains("FX/Glow"); }));
    // The shader is in the cache by now, so asking again puts it on the material.
    CommonUtil::SetShader(material, "FX/Glow", "shader/fx/glow");
    EXPECT_EQ(material.shader->shaderName(), "FX/Glow");
    CommonUtil::SetShader(material, "Sprites/Default", "");
    EXPECT_EQ(material.shader, Shader::Find("Sprites/Default"));
}

TEST_F(CommonUtilTest, GrayingATreeSharesOneMaterialAndCanStopPointerHits) {
    ResourceManager& manager = StartWithShaders();
    ASSERT_TRUE(Load(manager, std::string(GrayUtil::GrayShaderPath)));
    SceneObject& panel = SceneObject::Create("Panel", nullptr, TransformKind::Rect);
    Image& icon = *panel.AddComponent<Image>();
    SceneObject& label = SceneObject::Create("Label", &panel.transform(), TransformKind::Rect);
    Text& text = *label.AddComponent<Text>();
    SceneObject& hidden = SceneObject::Create("Hidden", &panel.transform(), TransformKind::Rect);
    Text& hiddenText = *hidden.AddComponent<Text>();
    hidden.SetActive(false);

    // The second argument turns gray on or off, the third says whether the tree still takes
    // pointer hits while gray.
    GrayUtil::Gray(panel, true, false);
    ASSERT_NE(GrayUtil::_grayMat, nullptr);
    EXPECT_EQ(GrayUtil::_grayMat->shader->shaderName(), "UI/DefaultGray");
    for (Graphic* graphic : std::vector<Graphic*>{&icon, &text}) {
        // Both graphics point to the one cached material, so a change made to it shows on each of
        // them.
        EXPECT_EQ(graphic->material, GrayUtil::_grayMat);
        EXPECT_FALSE(graphic->raycastTarget);
    }
    EXPECT_EQ(hiddenText.material, nullptr) << "inactive objects are left alone";
    EXPECT_TRUE(hiddenText.raycastTarget);

    GrayUtil::Gray(panel, true, true);
    EXPECT_TRUE(icon.raycastTarget) << "gray but clickable";
    // Turning gray off makes the graphics hit targets again even though the last argument is
    // false.
    GrayUtil::Gray(panel, false, false);
    // The image is checked by what it would draw with: once it has no special material, that is
    // the default UI material.
    EXPECT_EQ(icon.materialForRendering(), Material::DefaultUI());
    EXPECT_EQ(text.material, nullptr);
    EXPECT_TRUE(text.raycastTarget);
}

// A model: a child whose skinned mesh is a box of the given half-extents, standing on
// the child's origin.
SkinnedMeshRenderer& AddModel(SceneObject& parent, Vector3 half) {
    SceneObject& body = SceneObject::Create("Body", &parent.transform());
    auto mesh = std::make_shared<Mesh>();
    for (float sx : {-1.0f, 1.0f}) {
        for (float sz : {-1.0f, 1.0f}) {
            // Each of the four x/z corners gets a vertex at y 0 and one at twice half.y, eight in
            // all. A half of {0.4, 0.7, 0.2} spans x from -0.4 to 0.4, y from 0 to 1.4 and z from
            // -0.2 to 0.2.
            mesh->vertices.push_back({sx * half.x, 0, sz * half.z});
            mesh->vertices.push_back({sx * half.x, 2 * half.y, sz * half.z});
        }
    }
    auto& renderer = *body.AddComponent<SkinnedMeshRenderer>();
    renderer.sharedMesh = mesh;
    return renderer;
}

TEST_F(CommonUtilTest, ABoxColliderFitsTheModel) {
    struct Case {
        const char* name;
        Vector3 half;
        // A height of 0 leaves the box's height to be worked out from the model; any other value
        // in the table is used as it is.
        float height, scale;
        float meshHeight;
        Vector3 center, size;
    };
    // Mesh height and box widths are half-extents times the model's scale: 0.3 at scale 2 gives
    // 0.6. A mesh height of 0.3 yields a box 0.5 high, 0.6 and 0.7 yield 1, and 1.6 is kept.
    // Widths of 2 and 3 are cut to 1. The center lies at half the box's height, so the box stands
    // on the origin.
    const Case cases[] = {
        {"short model", {0.4f, 0.3f, 0.2f}, 0, 1, 0.3f, {0, 0.25f, 0}, {0.4f, 0.5f, 0.2f}},
        {"half-height 0.7", {0.4f, 0.7f, 0.2f}, 0, 1, 0.7f, {0, 0.5f, 0}, {0.4f, 1, 0.2f}},
        {"tall model", {2, 1.6f, 3}, 0, 1, 1.6f, {0, 0.8f, 0}, {1, 1.6f, 1}},
        {"height given", {0.4f, 0.7f, 0.2f}, 3, 1, 0.7f, {0, 1.5f, 0}, {0.4f, 3, 0.2f}},
        {"scaled model", {0.2f, 0.3f, 0.2f}, 0, 2, 0.6f, {0, 0.5f, 0}, {0.4f, 1, 0.4f}},
    };
    for (const Case& c : cases) {
        SceneObject& hero = SceneObject::Create(c.name);
        // The scale is put on the child that carries the mesh, not on the hero, so the fit has to
        // take the child's transform into account.
        AddModel(hero, c.half).transform().localScale = {c.scale, c.scale, c.scale};
        float meshHeight = 0;
        BoxCollider& collider = CommonUtil::AddBoxCollider(hero, c.height, meshHeight);
        EXPECT_FLOAT_EQ(meshHeight, c.meshHeight) << c.name;
        EXPECT_NEAR(collider.center.y, c.center.y, 1e-5) << c.name;
        EXPECT_NEAR(collider.size.x, c.size.x, 1e-5) << c.name;
        EXPECT_NEAR(collider.size.y, c.size.y, 1e-5) << c.name;
        EXPECT_NEAR(collider.size.z, c.size.z, 1e-5) << c.name;
        // A second call adds no further collider; the address comparison shows that the same
        // component comes back.
        EXPECT_EQ(&CommonUtil::AddBoxCollider(hero, c.height, meshHeight), &collider) << "the one already there";
    }

    SceneObject& crate = SceneObject::Create("Crate");
    AddModel(crate, {1, 1, 1}).sceneObject().SetActive(false);
    float meshHeight = 0;
    BoxCollider& plain = CommonUtil::AddBoxCollider(crate, 0, meshHeight);
    // -1 tells the caller that no usable model was found. The collider is added anyway, as a unit
    // box centered on the origin.
    EXPECT_EQ(meshHeight, -1) << "an inactive model counts as none";
    EXPECT_EQ(plain.size, (Vector3{1, 1, 1}));
    EXPECT_EQ(plain.center, Vector3{});

    SceneObject& statue = SceneObject::Create("Statue");
    // The disabled model comes first and has a half-height of 3, so a result of 0.7 can only come
    // from the second one.
    AddModel(statue, {1, 3, 1}).SetEnabled(false);
    AddModel(statue, {0.4f, 0.7f, 0.2f});
    CommonUtil::AddBoxCollider(statue, 0, meshHeight);
    EXPECT_FLOAT_EQ(meshHeight, 0.7f) << "a disabled model is passed over for the next one";
}

TEST_F(CommonUtilTest, FilesAreRemovedOnlyInsideTheDataDirectory) {
    data.Write("out/Android/ui/a.ab", "a");
    data.Write("out/Android/ui/b.ab", "b");
    data.Write("keep.txt", "k");
    elsewhere.Write("precious.txt", "p");
    CommonUtil::RemoveFile(Util::OutDir() + "Android/ui/a.ab");
    // Removing a file that does not exist must pass quietly and leave its neighbor b.ab in place.
    CommonUtil::RemoveFile(Util::OutDir() + "Android/ui/missing.ab");
    EXPECT_FALSE(fs::exists(data.path() / "out/Android/ui/a.ab"));
    EXPECT_TRUE(fs::exists(data.path() / "out/Android/ui/b.ab"));

    // Five targets that must be refused: a file in another directory, a path that starts inside
    // the data directory but climbs with ".." to its parent and down again, the other directory
    // itself, the data directory itself, and an empty path. Each goes through both RemoveFile and
    // RemoveDir.
    for (const std::string& outside : {(elsewhere.path() / "precious.txt").string(),
                                       data.str() + "/out/../../" + elsewhere.path().filename().string(),
                                       elsewhere.str(), data.str(), std::string()}) {
        CommonUtil::RemoveFile(outside);
        CommonUtil::RemoveDir(outside);
    }
    EXPECT_TRUE(fs::exists(elsewhere.path() / "precious.txt"));
    // keep.txt lies directly in the data directory, so it would be gone if RemoveDir had accepted
    // that directory itself.
    EXPECT_TRUE(fs::exists(data.path() / "keep.txt"));

    // Removes the whole out folder with what is left in it, b.ab included, but nothing beside it.
    CommonUtil::RemoveOut();
    EXPECT_FALSE(fs::exists(data.path() / "out"));
    EXPECT_TRUE(fs::exists(data.path() / "keep.txt"));
}

}  // namespace
}  // namespace moon
