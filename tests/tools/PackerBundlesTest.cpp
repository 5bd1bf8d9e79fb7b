// The packer's bundles: the asset bundles of "bundles", the script bundles of "scripts"
// and the manifest bundle, read back with the engine's own bundle reader.
#include <sys/wait.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/Util.h"
#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "common/ScriptSigning.h"
#include "engine/AssetBundle.h"
#include "engine/AssetBundleManifest.h"
#include "engine/Package.h"
#include "packer/Packer.h"
#include "support/TempDir.h"

namespace moon::tools {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// RGBA pixels that differ from one another, so a flipped or shifted picture shows.
Texture2D Pattern(int width, int height) {
    Texture2D texture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4))};
    for (std::size_t i = 0; i < texture.pixels.size(); ++i) texture.pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return texture;
}

// The texture as a PNG file, by libpng itself: the engine only decodes.
std::string EncodePng(const Texture2D& texture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(texture.width);
    image.height = static_cast<png_uint_32>(texture.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, texture.pixels.data(), 0, nullptr));
    std::string encoded(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&image, encoded.data(), &size, 0, texture.pixels.data(), 0, nullptr));
    encoded.resize(size);
    return encoded;
}

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// A fresh Ed25519 key written as PEM at `file`; its public half.
ScriptSigning::PublicKey MakeSigningKey(const fs::path& file) {
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    ScriptSigning::PublicKey publicKey{};
    EXPECT_TRUE(key);
    if (!key) return publicKey;
    std::FILE* out = std::fopen(file.c_str(), "wb");
    EXPECT_NE(out, nullptr) << file;
    if (!out) return publicKey;
    EXPECT_EQ(PEM_write_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr), 1);
    std::fclose(out);
    std::size_t size = publicKey.size();
    EXPECT_EQ(EVP_PKEY_get_raw_public_key(key.get(), publicKey.data(), &size), 1);
    return publicKey;
}

std::shared_ptr<AssetBundle> OpenFile(const fs::path& file) {
    auto bundle = AssetBundle::LoadFromFile(file);
    EXPECT_TRUE(bundle) << file << ": " << (bundle ? "" : bundle.error());
    return bundle ? *bundle : nullptr;
}

// A script bundle as the client reads it: the signature checked against `keys` (none:
// taken as it is), then unscrambled.
std::shared_ptr<AssetBundle> OpenScripts(const std::string& file, std::span<const ScriptSigning::PublicKey> keys) {
    Bytes bytes = ToBytes(file);
    auto content = ScriptSigning::Verify(bytes, keys);
    EXPECT_TRUE(content) << (content ? "" : content.error());
    if (!content) return nullptr;
    Bytes plain(content->begin(), content->end());
    Util::_MaskData(plain);
    auto bundle = AssetBundle::LoadFromMemory(std::move(plain));
    EXPECT_TRUE(bundle) << (bundle ? "" : bundle.error());
    return bundle ? *bundle : nullptr;
}

std::map<std::string, std::string> Texts(AssetBundle& bundle) {
    std::map<std::string, std::string> texts;
    for (const auto& asset : bundle.LoadAllAssets()) {
        if (const auto* text = dynamic_cast<const TextAsset*>(asset.get())) {
            texts[text->name()] = std::string(text->text());
        }
    }
    return texts;
}

// The list keys of a file list, read the way the launcher reads it.
std::map<std::string, std::string> ListedCrcs(std::string_view text) {
    FirstResource::Reset();
    FileDicPtr dic;
    FirstResource::_ReadFileList(dic, std::string(text));
    std::map<std::string, std::string> crcs;
    for (auto [key, crc] : *dic) crcs[std::string(key)] = std::string(crc);
    FirstResource::Reset();
    return crcs;
}

std::set<std::string> KeysOf(const std::map<std::string, std::string>& map) {
    std::set<std::string> keys;
    for (const auto& [key, value] : map) keys.insert(key);
    return keys;
}

const Texture2D SHEET = Pattern(8, 8);
const Texture2D PALETTE = Pattern(4, 2);
const std::string FONT = std::string("\0\1\0\0", 4) + "glyph tables";

// A source with two bundles, one needing the other, and both script folders.
struct BundleTree {
    std::string manifest = R"({"version": "1.0.0",
        "bundles": {"common/shared.ab": "art/shared",
                    "ui/village.ab": {"folder": "art/village", "dependencies": ["common/shared.ab"]}},
        "scripts": {"main": "lua", "config": "config"}})";
    std::map<std::string, std::string> files = {
        {"files/text/welcome.txt", "welcome"},
        {"art/shared/palette.png", EncodePng(PALETTE)},
        {"art/shared/readme.txt", "shared things"},
        {"art/shared/fonts/Body.TTF", FONT},
        {"art/shared/ui.shader.json", R"({"name": "UI/Default", "properties": ["_Color", "_MainTex"]})"},
        {"art/shared/hero.template.json", R"({"name": "hero", "children": []})"},
        {"art/shared/blob.bin", std::string("\0\1\2\3", 4)},
        {"art/shared/noext", "no extension"},
        {"art/village/icons/sheet.png", EncodePng(SHEET)},
        {"art/village/icons/sword.sprite.json",
         R"({"texture": "icons/sheet", "rect": [2, 0, 4, 6], "pivot": [0, 1], "border": [1, 2, 1, 0]})"},
        {"art/village/icons/shield.sprite.json", R"({"texture": "icons/sheet", "rect": [0, 0, 8, 8]})"},
        {"art/village/stone.material.json",
         R"({"shader": "UI/Default", "properties": [
                {"name": "_Color", "type": "color", "value": [1, 0.5, 0.25]},
                {"name": "_Glow", "type": "float", "value": 0.75},
                {"name": "_Offset", "type": "vector", "value": [3, 4]},
                {"name": "_MainTex", "type": "texture", "texture": "palette"},
                {"name": "_Mask", "type": "texture", "texture": ""}]})"},
        {"art/village/names.json", R"(["Ada", "Bo"])"},
        {"lua/LuaStart.lua", "require('game.village')\n"},
        {"lua/game/village.lua", "return {name = 'village'}\n"},
        {"lua/game/say.lua", "return print\n"},
        {"lua/notes.md", "not a script"},
        {"config/settings.lua", "return {speed = 2}\n"},
    };

    void Write(const test::TempDir& dir) const {
        dir.Write("source/manifest.json", manifest);
        for (const auto& [path, bytes] : files) dir.Write("source/" + path, bytes);
    }
};

class PackerBundlesTest : public testing::Test {
protected:
    void SetUp() override { FirstResource::Reset(); }
    void TearDown() override { FirstResource::Reset(); }

    PackReport PackOk(const PackOptions& options) {
        auto report = Pack(options);
        EXPECT_TRUE(report) << (report ? "" : report.error());
        return report ? *report : PackReport{};
    }
    fs::path Served(std::string_view path) const { return cdn / "1.0.0" / "Android" / path; }

    test::TempDir dir;
    BundleTree tree;
    fs::path source = dir.path() / "source";
    fs::path zip = dir.path() / "out" / "app.zip";
    fs::path cdn = dir.path() / "cdn";
};

TEST_F(PackerBundlesTest, BundleAssetsHaveTheKindsAndContentsOfTheirFiles) {
    tree.Write(dir);
    PackReport report = PackOk({.source = source, .server = cdn});

    auto shared = OpenFile(Served("common/shared.ab"));
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->GetAllAssetNames(), (std::vector<std::string>{"blob", "fonts/Body", "hero", "noext", "palette",
                                                                    "readme", "ui"}));
    auto readme = shared->LoadAsset<TextAsset>("readme");
    ASSERT_TRUE(readme);
    EXPECT_EQ(readme->kind(), AssetKind::Text);
    EXPECT_EQ(readme->text(), "shared things");
    auto blob = shared->LoadAsset<TextAsset>("blob");
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->kind(), AssetKind::Bytes);
    EXPECT_EQ(AsText(blob->bytes()), tree.files.at("art/shared/blob.bin"));
    auto noext = shared->LoadAsset<TextAsset>("noext");
    ASSERT_TRUE(noext);
    EXPECT_EQ(noext->kind(), AssetKind::Bytes);
    auto palette = shared->LoadAsset<TextureAsset>("palette");
    ASSERT_TRUE(palette);
    EXPECT_EQ(palette->width(), PALETTE.width);
    EXPECT_EQ(palette->height(), PALETTE.height);
    EXPECT_EQ(palette->texture().pixels, PALETTE.pixels);
    // The extension's case does not matter to the kind, and the name keeps its own.
    auto font = shared->LoadAsset<FontAsset>("fonts/Body");
    ASSERT_TRUE(font);
    EXPECT_EQ(AsText(font->bytes()), FONT);
    auto shader = shared->LoadAsset<ShaderAsset>("ui");
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader->data(), (ShaderData{"UI/Default", {"_Color", "_MainTex"}}));
    auto hero = shared->LoadAsset<TemplateAsset>("hero");
    ASSERT_TRUE(hero);
    EXPECT_EQ(hero->json(), tree.files.at("art/shared/hero.template.json"));

    auto village = OpenFile(Served("ui/village.ab"));
    ASSERT_TRUE(village);
    EXPECT_EQ(village->GetAllAssetNames(),
              (std::vector<std::string>{"icons/sheet", "icons/shield", "icons/sword", "names", "stone"}));
    auto sword = village->LoadAsset<SpriteAsset>("icons/sword");
    ASSERT_TRUE(sword);
    EXPECT_EQ(sword->data(), (SpriteData{"icons/sheet", {2, 0, 4, 6}, {0, 1}, {1, 2, 1, 0}}));
    ASSERT_TRUE(sword->texture());
    EXPECT_EQ(sword->texture()->texture().pixels, SHEET.pixels);
    auto shield = village->LoadAsset<SpriteAsset>("icons/shield");
    ASSERT_TRUE(shield);
    EXPECT_EQ(shield->pivot(), (Vector2{0.5f, 0.5f}));
    EXPECT_EQ(shield->border(), Float4{});
    auto stone = village->LoadAsset<MaterialAsset>("stone");
    ASSERT_TRUE(stone);
    MaterialData expected{"UI/Default",
                          {{"_Color", MaterialPropertyType::Color, {1, 0.5f, 0.25f, 1}, ""},
                           {"_Glow", MaterialPropertyType::Float, {0.75f, 0, 0, 0}, ""},
                           {"_Offset", MaterialPropertyType::Vector, {3, 4, 0, 0}, ""},
                           {"_MainTex", MaterialPropertyType::Texture, {}, "palette"},
                           {"_Mask", MaterialPropertyType::Texture, {}, ""}}};
    EXPECT_EQ(stone->data(), expected);
    auto names = village->LoadAsset<TextAsset>("names");
    ASSERT_TRUE(names);
    EXPECT_EQ(names->kind(), AssetKind::Text);

    std::vector<std::string> keys;
    for (const SourceBundle& bundle : report.bundles) keys.push_back(bundle.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Android/Android", "Android/common/shared.ab",
                                              "Android/lua/lua_config.ab", "Android/lua/lua_main.ab",
                                              "Android/ui/village.ab"}));
    EXPECT_EQ(report.bundles.back().assets, 5u);
    EXPECT_EQ(report.bundles.back().dependencies, std::vector<std::string>{"common/shared.ab"});
}

TEST_F(PackerBundlesTest, ManifestBundleListsEveryBundleWithItsDependencies) {
    // The material of ui/village.ab reaches the texture "palette" of a/base.ab through a/mid.ab.
    tree.manifest = R"({"version": "1.0.0",
        "bundles": {"a/base.ab": "art/shared", "a/mid.ab": {"folder": "config", "dependencies": ["a/base.ab"]},
                    "ui/village.ab": {"folder": "art/village", "dependencies": ["a/mid.ab"]}},
        "scripts": {"main": "lua"}, "languages": ["en", "cn"]})";
    tree.Write(dir);
    PackOk({.source = source, .server = cdn});

    fs::path root = cdn / "1.0.0" / "en" / "Android";
    auto opened = OpenFile(root / "Android");
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->GetAllAssetNames(), std::vector<std::string>{"AssetBundleManifest"});
    auto manifest = opened->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->GetAllAssetBundles(),
              (std::vector<std::string>{"a/base.ab", "a/mid.ab", "lua/cn/lua_config.ab", "lua/cn/lua_main.ab",
                                        "lua/en/lua_config.ab", "lua/en/lua_main.ab", "ui/village.ab"}));
    EXPECT_EQ(manifest->GetDirectDependencies("ui/village.ab"), std::vector<std::string>{"a/mid.ab"});
    EXPECT_EQ(manifest->GetAllDependencies("ui/village.ab"), (std::vector<std::string>{"a/base.ab", "a/mid.ab"}));
    EXPECT_TRUE(manifest->GetAllDependencies("a/base.ab").empty());
    EXPECT_TRUE(manifest->GetAllDependencies("lua/en/lua_main.ab").empty());
}

TEST_F(PackerBundlesTest, MaterialTexturesComeFromTheBundleOrWhatItNeeds) {
    tree.Write(dir);
    PackOk({.source = source, .server = cdn});
    // Without the dependency the texture "palette" is out of the material's reach.
    tree.manifest = R"({"version": "1.0.0", "bundles": {"common/shared.ab": "art/shared",
                        "ui/village.ab": "art/village"}})";
    tree.Write(dir);
    auto refused = Pack({.source = source, .server = dir.path() / "cdn2"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "bundle ui/village.ab: art/village/stone.material.json: property \"_MainTex\" names texture \"palette\", "
              "which is no texture of the bundle or of the bundles it depends on");
}

TEST_F(PackerBundlesTest, ScriptBundlesHoldTheModulesScrambled) {
    tree.Write(dir);
    PackReport report = PackOk({.source = source, .package = zip, .server = cdn});

    std::string main = ReadFile(Served("lua/lua_main.ab"));
    // Scrambled as served: the engine cannot open it before it is unmasked.
    EXPECT_FALSE(AssetBundle::LoadFromMemory(ToBytes(main)));
    EXPECT_FALSE(ScriptSigning::Split(ToBytes(main)).signature);
    auto scripts = OpenScripts(main, {});
    ASSERT_TRUE(scripts);
    EXPECT_EQ(Texts(*scripts), (std::map<std::string, std::string>{
                                   {"LuaStart", tree.files.at("lua/LuaStart.lua")},
                                   {"game.say", tree.files.at("lua/game/say.lua")},
                                   {"game.village", tree.files.at("lua/game/village.lua")}}));
    for (const auto& asset : scripts->LoadAllAssets()) EXPECT_EQ(asset->kind(), AssetKind::Text) << asset->name();
    auto config = OpenScripts(ReadFile(Served("lua/lua_config.ab")), {});
    ASSERT_TRUE(config);
    EXPECT_EQ(Texts(*config), (std::map<std::string, std::string>{{"settings", tree.files.at("config/settings.lua")}}));

    // The package carries the same bytes, and the launcher's check finds lua_main.ab.
    auto package = Package::Open(zip);
    ASSERT_TRUE(package) << package.error();
    auto packed = (*package)->Read("assets/Android/lua/lua_main.ab");
    ASSERT_TRUE(packed);
    EXPECT_EQ(AsText(*packed), main);
    EXPECT_EQ(report.warnings,
              std::vector<std::string>{"lua/notes.md is not a .lua file; the script bundles leave it out"});
}

TEST_F(PackerBundlesTest, EveryLanguageGetsTheSameScriptsAndAnEmptyConfigWithoutOne) {
    tree.manifest = R"({"version": "1.0.0", "languages": ["en", "cn"], "scripts": {"main": "lua"}})";
    tree.Write(dir);
    PackOk({.source = source, .server = cdn});

    fs::path root = cdn / "1.0.0" / "en";
    auto listed = ListedCrcs(ReadFile(root / "filelist.txt"));
    EXPECT_EQ(KeysOf(listed), (std::set<std::string>{"Android/Android", "Android/lua/cn/lua_config.ab",
                                                     "Android/lua/cn/lua_main.ab", "Android/lua/en/lua_config.ab",
                                                     "Android/lua/en/lua_main.ab", "Android/text/welcome.txt"}));
    std::string main = ReadFile(root / "Android/lua/en/lua_main.ab");
    EXPECT_EQ(ReadFile(root / "Android/lua/cn/lua_main.ab"), main);
    EXPECT_EQ(ReadFile(cdn / "1.0.0" / "cn" / "Android/lua/en/lua_main.ab"), main);
    auto scripts = OpenScripts(main, {});
    ASSERT_TRUE(scripts);
    EXPECT_EQ(scripts->GetAllAssetNames(), (std::vector<std::string>{"LuaStart", "game.say", "game.village"}));
    auto config = OpenScripts(ReadFile(root / "Android/lua/cn/lua_config.ab"), {});
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->GetAllAssetNames().empty());
}

TEST_F(PackerBundlesTest, SignedScriptBundlesVerifyWithTheKeysPublicHalf) {
    tree.Write(dir);
    fs::path keyFile = dir.path() / "signing.pem";
    ScriptSigning::PublicKey publicKey = MakeSigningKey(keyFile);
    ScriptSigning::PublicKey otherKey = MakeSigningKey(dir.path() / "other.pem");
    PackOk({.source = source, .server = cdn, .signKey = keyFile});

    for (const char* path : {"lua/lua_main.ab", "lua/lua_config.ab"}) {
        Bytes served = ToBytes(ReadFile(Served(path)));
        EXPECT_TRUE(ScriptSigning::Verify(served, std::span(&publicKey, 1))) << path;
        auto refused = ScriptSigning::Verify(served, std::span(&otherKey, 1));
        ASSERT_FALSE(refused) << path;
        EXPECT_EQ(refused.error(), "the signature matches no configured key") << path;
        EXPECT_TRUE(OpenScripts(ReadFile(Served(path)), std::span(&publicKey, 1))) << path;
    }
    EXPECT_EQ(Texts(*OpenScripts(ReadFile(Served("lua/lua_main.ab")), std::span(&publicKey, 1))).size(), 3u);
    // Only the scripts are signed.
    EXPECT_FALSE(ScriptSigning::Split(ToBytes(ReadFile(Served("ui/village.ab")))).signature);
    EXPECT_FALSE(ScriptSigning::Split(ToBytes(ReadFile(Served("Android")))).signature);

    // The list's checksum is the signed file's, the bytes a device downloads.
    auto listed = ListedCrcs(ReadFile(cdn / "1.0.0" / "filelist.txt"));
    EXPECT_EQ(listed["Android/lua/lua_main.ab"], FirstUtil::Crc32(ReadFile(Served("lua/lua_main.ab"))));
}

TEST_F(PackerBundlesTest, BundlesJoinTheListsThePackageAndTheServerByTheGlobs) {
    tree.manifest = R"({"version": "1.0.0", "packed": ["ui/**", "lua/**", "Android"],
        "base": ["lua/*.ab", "Android"], "baseLittle": ["lua/lua_main.ab"],
        "bundles": {"common/shared.ab": "art/shared",
                    "ui/village.ab": {"folder": "art/village", "dependencies": ["common/shared.ab"]}},
        "scripts": {"main": "lua", "config": "config"}})";
    tree.Write(dir);
    PackReport report = PackOk({.source = source, .package = zip, .server = cdn});

    std::set<std::string> all = {"Android/Android", "Android/common/shared.ab", "Android/lua/lua_config.ab",
                                 "Android/lua/lua_main.ab", "Android/text/welcome.txt", "Android/ui/village.ab"};
    auto listed = ListedCrcs(ReadFile(cdn / "1.0.0" / "filelist.txt"));
    EXPECT_EQ(KeysOf(listed), all);
    for (const auto& [key, crc] : listed) {
        std::string served = ReadFile(cdn / "1.0.0" / key);
        EXPECT_EQ(FirstUtil::Crc32(served), crc) << key;
    }
    for (const SourceFile& file : report.files) {
        EXPECT_EQ(file.size, fs::file_size(cdn / "1.0.0" / file.key)) << file.key;
    }
    EXPECT_EQ(KeysOf(ListedCrcs(ReadFile(cdn / "1.0.0" / "basefilelist.txt"))),
              (std::set<std::string>{"Android/Android", "Android/lua/lua_config.ab", "Android/lua/lua_main.ab"}));
    EXPECT_EQ(KeysOf(ListedCrcs(ReadFile(cdn / "1.0.0" / "basefilelist_little.txt"))),
              std::set<std::string>{"Android/lua/lua_main.ab"});

    auto package = Package::Open(zip);
    ASSERT_TRUE(package) << package.error();
    std::set<std::string> entries;
    for (const std::string& name : (*package)->Entries()) {
        if (!name.starts_with("assets/Android/")) continue;
        entries.insert(name.substr(std::string("assets/").size()));
        auto bytes = (*package)->Read(name);
        ASSERT_TRUE(bytes) << name;
        EXPECT_EQ(AsText(*bytes), ReadFile(cdn / "1.0.0" / name.substr(std::string("assets/").size()))) << name;
    }
    EXPECT_EQ(entries, (std::set<std::string>{"Android/Android", "Android/lua/lua_config.ab", "Android/lua/lua_main.ab",
                                              "Android/ui/village.ab"}));
    auto packedList = (*package)->Read("assets/filelist.txt");
    ASSERT_TRUE(packedList);
    EXPECT_EQ(KeysOf(ListedCrcs(AsText(*packedList))), entries);
}

TEST_F(PackerBundlesTest, WithoutBundleKeysNothingIsBuilt) {
    tree.manifest = R"({"version": "1.0.0"})";
    tree.Write(dir);
    PackReport report = PackOk({.source = source, .server = cdn});
    EXPECT_TRUE(report.bundles.empty());
    EXPECT_EQ(KeysOf(ListedCrcs(ReadFile(cdn / "1.0.0" / "filelist.txt"))),
              std::set<std::string>{"Android/text/welcome.txt"});

    // An empty "bundles" still asks for the manifest bundle, which then lists nothing.
    tree.manifest = R"({"version": "1.0.0", "bundles": {}})";
    tree.Write(dir);
    report = PackOk({.source = source, .server = cdn});
    ASSERT_EQ(report.bundles.size(), 1u);
    auto opened = OpenFile(Served("Android"));
    ASSERT_TRUE(opened);
    auto manifest = opened->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(manifest->GetAllAssetBundles().empty());
}

TEST_F(PackerBundlesTest, RefusedBundlesWriteNothing) {
    struct Case {
        const char* name;
        std::string manifest;  // empty: the tree's
        std::map<std::string, std::string> files;  // written over the tree's
        const char* error;
        bool signKey = false;  // sign with a file that is not a key
    };
    auto with = [](std::string keys) { return R"({"version": "1.0.0", )" + keys + "}"; };
    auto bundles = [&](std::string entries) { return with(R"("bundles": {)" + entries + "}"); };
    const Case cases[] = {
        {"unknown key beside bundles", with(R"("bundle": {})"), {}, "unknown key \"bundle\""},
        {"bundles not an object", with(R"("bundles": ["a.ab"])"), {}, "\"bundles\" must be an object"},
        {"unknown key of a bundle", bundles(R"("a.ab": {"folder": "art/shared", "deps": []})"), {},
         "bundle \"a.ab\": unknown key \"deps\" (known: folder, dependencies)"},
        {"bundle without a folder", bundles(R"("a.ab": {"dependencies": []})"), {}, "\"folder\" is missing"},
        {"bundle that is a number", bundles(R"("a.ab": 3)"), {}, "bundle \"a.ab\" must be a folder or"},
        {"bundle key twice", bundles(R"("a.ab": "art/shared", "a.ab": "art/village")"), {},
         "the key \"a.ab\" appears twice"},
        {"upper-case bundle path", bundles(R"("UI/a.ab": "art/shared")"), {}, "bundle \"UI/a.ab\" is not lower case"},
        {"bundle path without .ab", bundles(R"("ui/a.bundle": "art/shared")"), {}, "does not end in \".ab\""},
        {"bundle path that is only .ab", bundles(R"(".ab": "art/shared")"), {}, "does not end in \".ab\" after a name"},
        {"bundle path climbing out", bundles(R"("../a.ab": "art/shared")"), {}, "has a segment that starts with \".\""},
        {"bundle path with an empty segment", bundles(R"("ui//a.ab": "art/shared")"), {}, "has an empty segment"},
        {"absolute bundle path", bundles(R"("/a.ab": "art/shared")"), {}, "has an empty segment"},
        {"bundle path with a space", bundles(R"("ui/a b.ab": "art/shared")"), {}, "holds a character other than"},
        {"bundle named like a script bundle", bundles(R"("lua/lua_main.ab": "art/shared")"), {},
         "has a script bundle's name"},
        {"folder climbing out", bundles(R"("a.ab": "../elsewhere")"), {},
         "folder \"../elsewhere\" is not a relative path that stays inside"},
        {"absolute folder", bundles(R"("a.ab": "/tmp")"), {}, "is not a relative path"},
        {"folder that is missing", bundles(R"("a.ab": "art/nothing")"), {},
         "bundle a.ab: folder art/nothing does not exist"},
        {"folder that is a file", bundles(R"("a.ab": "art/shared/readme.txt")"), {}, "is not a folder"},
        {"folder inside files/", bundles(R"("a.ab": "files/text")"), {}, "lies inside files/"},
        {"folder inside settings/", bundles(R"("a.ab": "settings")"), {{"settings/gameDefine.txt", "id=x\n"}},
         "lies inside settings/"},
        {"dependency that is not a bundle", bundles(R"("a.ab": {"folder": "art/shared", "dependencies": ["b.ab"]})"),
         {}, "bundle \"a.ab\" depends on \"b.ab\", which is not a bundle of \"bundles\""},
        {"dependency on itself", bundles(R"("a.ab": {"folder": "art/shared", "dependencies": ["a.ab"]})"), {},
         "bundle \"a.ab\" depends on itself"},
        {"dependency twice",
         bundles(R"("a.ab": "art/shared", "b.ab": {"folder": "art/shared", "dependencies": ["a.ab", "a.ab"]})"), {},
         "lists the dependency \"a.ab\" twice"},
        {"dependencies not texts", bundles(R"("a.ab": {"folder": "art/shared", "dependencies": "b.ab"})"), {},
         "\"dependencies\" must be a list of texts"},
        {"dependency cycle",
         bundles(R"("a.ab": {"folder": "art/shared", "dependencies": ["b.ab"]},
                    "b.ab": {"folder": "art/shared", "dependencies": ["c.ab"]},
                    "c.ab": {"folder": "art/shared", "dependencies": ["a.ab"]})"),
         {}, "the bundles depend on each other in a cycle: a.ab -> b.ab -> c.ab -> a.ab"},
        {"cycle away from the first bundle",
         bundles(R"("a.ab": {"folder": "art/shared", "dependencies": ["b.ab"]},
                    "b.ab": {"folder": "art/shared", "dependencies": ["c.ab"]},
                    "c.ab": {"folder": "art/shared", "dependencies": ["b.ab"]})"),
         {}, "in a cycle: b.ab -> c.ab -> b.ab"},
        {"scripts not an object", with(R"("scripts": "lua")"), {}, "\"scripts\" must be an object"},
        {"scripts without main", with(R"("scripts": {"config": "config"})"), {}, "\"scripts\": \"main\" is missing"},
        {"unknown key of scripts", with(R"("scripts": {"main": "lua", "extra": "x"})"), {},
         "\"scripts\": unknown key \"extra\""},
        {"scripts folder missing", with(R"("scripts": {"main": "scripts"})"), {},
         "\"scripts\" \"main\": folder scripts does not exist"},
        {"bundle that is a file of files/", {}, {{"files/ui/village.ab", "old"}},
         "the bundle ui/village.ab collides with files/ui/village.ab"},
        {"script bundle that is a file of files/", {}, {{"files/lua/lua_main.ab", "placeholder"}},
         "the script bundle lua/lua_main.ab collides with files/lua/lua_main.ab"},
        {"manifest bundle that is a file of files/", {}, {{"files/Android", "x"}},
         "the manifest bundle Android collides with files/Android"},
        {"bundle where files/ has a folder", {}, {{"files/ui/village.ab/icon.png", "x"}},
         "the files/ui/village.ab/icon.png needs a folder where the bundle ui/village.ab is a file"},
        {"bundle below a file of files/", bundles(R"("text/welcome.txt/a.ab": "art/shared")"), {},
         "the bundle text/welcome.txt/a.ab needs a folder where the files/text/welcome.txt is a file"},
        {"two files for one asset", {}, {{"art/shared/readme.md", "twice"}},
         "bundle common/shared.ab: art/shared/readme.md and art/shared/readme.txt are both asset \"readme\""},
        {"picture that does not decode", {}, {{"art/village/icons/sheet.png", "not a picture"}},
         "bundle ui/village.ab: art/village/icons/sheet.png: "},
        {"font that is no font", {}, {{"art/shared/fonts/Body.TTF", "not a font"}},
         "art/shared/fonts/Body.TTF: is not a TrueType or OpenType font file"},
        {"sprite without a rect", {}, {{"art/village/icons/sword.sprite.json", R"({"texture": "icons/sheet"})"}},
         "art/village/icons/sword.sprite.json: \"rect\" is missing"},
        {"sprite rect of three numbers", {},
         {{"art/village/icons/sword.sprite.json", R"({"texture": "icons/sheet", "rect": [0, 0, 1]})"}},
         "\"rect\" must be a list of 4 numbers"},
        {"sprite with an unknown key", {},
         {{"art/village/icons/sword.sprite.json", R"({"texture": "icons/sheet", "rect": [0, 0, 1, 1], "size": 2})"}},
         "unknown key \"size\" (known: texture, rect, pivot, border)"},
        {"sprite outside its texture", {},
         {{"art/village/icons/sword.sprite.json", R"({"texture": "icons/sheet", "rect": [4, 4, 8, 8]})"}},
         "sprite \"icons/sword\": sprite rect lies outside its texture"},
        {"sprite of a texture not in the bundle", {},
         {{"art/village/icons/sword.sprite.json", R"({"texture": "palette", "rect": [0, 0, 1, 1]})"}},
         "names texture \"palette\", which is not a texture of the bundle"},
        {"sprite that is not JSON", {}, {{"art/village/icons/sword.sprite.json", "{rect: 1}"}}, "not valid JSON"},
        {"sprite with a key twice", {},
         {{"art/village/icons/sword.sprite.json",
           R"({"texture": "icons/sheet", "rect": [0, 0, 1, 1], "rect": [0, 0, 2, 2]})"}},
         "the key \"rect\" appears twice"},
        {"material of an unknown type", {},
         {{"art/village/stone.material.json",
           R"({"shader": "UI/Default", "properties": [{"name": "_C", "type": "colour", "value": [1, 1, 1]}]})"}},
         "property \"_C\": type \"colour\" is not float, color, vector or texture"},
        {"material without a shader", {}, {{"art/village/stone.material.json", R"({"properties": []})"}},
         "stone.material.json: \"shader\" is missing"},
        {"material color of two numbers", {},
         {{"art/village/stone.material.json",
           R"({"shader": "S", "properties": [{"name": "_C", "type": "color", "value": [1, 1]}]})"}},
         "property \"_C\": \"value\" must be a list of 3 to 4 numbers"},
        {"material texture holding numbers", {},
         {{"art/village/stone.material.json",
           R"({"shader": "S", "properties": [{"name": "_T", "type": "texture", "value": [1]}]})"}},
         "property \"_T\" is a texture and takes \"texture\", not \"value\""},
        {"material float naming a texture", {},
         {{"art/village/stone.material.json",
           R"({"shader": "S", "properties": [{"name": "_F", "type": "float", "texture": "palette"}]})"}},
         "property \"_F\" is a float and takes \"value\", not \"texture\""},
        {"material number past a float", {},
         {{"art/village/stone.material.json",
           R"({"shader": "S", "properties": [{"name": "_F", "type": "float", "value": 1e39}]})"}},
         "property \"_F\": \"value\" holds a number too large for a float"},
        {"material property twice", {},
         {{"art/village/stone.material.json", R"({"shader": "S", "properties": [
             {"name": "_F", "type": "float", "value": 1}, {"name": "_F", "type": "float", "value": 2}]})"}},
         "material property \"_F\" appears twice"},
        {"material texture out of reach", {},
         {{"art/village/stone.material.json",
           R"({"shader": "S", "properties": [{"name": "_T", "type": "texture", "texture": "icons/none"}]})"}},
         "names texture \"icons/none\", which is no texture of the bundle"},
        {"shader without a name", {}, {{"art/shared/ui.shader.json", R"({"properties": ["_C"]})"}},
         "ui.shader.json: \"name\" is missing"},
        {"template that is not JSON", {}, {{"art/shared/hero.template.json", "{"}}, "art/shared/hero.template.json: "},
        {"two files for one module", {}, {{"lua/game/say.LUA", "x"}},
         "script bundle lua_main.ab: lua/game/say.LUA and lua/game/say.lua are both module \"game.say\""},
        {"module named with a dot", {}, {{"lua/game/a.b.lua", "x"}},
         "script bundle lua_main.ab: lua/game/a.b.lua holds \".\" in a folder or file name"},
        {"sign key without scripts", bundles(R"("a.ab": "art/shared")"), {},
         "a signing key only applies to script bundles", true},
        {"sign key that is not a key", {}, {}, "is not an Ed25519 private key in PEM form", true},
    };
    for (const Case& c : cases) {
        test::TempDir caseDir;
        BundleTree caseTree;
        if (!c.manifest.empty()) caseTree.manifest = c.manifest;
        for (const auto& [path, bytes] : c.files) caseTree.files[path] = bytes;
        caseTree.Write(caseDir);
        PackOptions options{.source = caseDir.path() / "source",
                            .package = caseDir.path() / "out" / "app.zip",
                            .server = caseDir.path() / "cdn"};
        if (c.signKey) {
            caseDir.Write("key.pem", "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n");
            options.signKey = caseDir.path() / "key.pem";
        }

        auto report = Pack(options);
        ASSERT_FALSE(report) << c.name;
        EXPECT_NE(report.error().find(c.error), std::string::npos) << c.name << ": " << report.error();
        EXPECT_FALSE(fs::exists(options.package.parent_path())) << c.name;
        EXPECT_FALSE(fs::exists(options.server)) << c.name;
    }
}

TEST_F(PackerBundlesTest, TwoPacksOfOneSourceGiveTheSameBytes) {
    tree.manifest = R"({"version": "1.0.0", "languages": ["en", "cn"],
        "bundles": {"common/shared.ab": "art/shared",
                    "ui/village.ab": {"folder": "art/village", "dependencies": ["common/shared.ab"]}},
        "scripts": {"main": "lua", "config": "config"}})";
    tree.Write(dir);
    fs::path keyFile = dir.path() / "signing.pem";
    MakeSigningKey(keyFile);
    fs::path first = dir.path() / "first";
    fs::path second = dir.path() / "second";
    PackOk({.source = source, .package = first / "app.zip", .server = first / "cdn", .signKey = keyFile});
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(30));
    }
    PackOk({.source = source, .package = second / "app.zip", .server = second / "cdn", .signKey = keyFile});

    EXPECT_EQ(ReadFile(first / "app.zip"), ReadFile(second / "app.zip"));
    std::size_t compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(first / "cdn")) {
        if (!entry.is_regular_file()) continue;
        fs::path relative = entry.path().lexically_relative(first / "cdn");
        EXPECT_EQ(ReadFile(entry.path()), ReadFile(second / "cdn" / relative)) << relative;
        ++compared;
    }
    // Per language: three lists, the resource, two bundles, four script bundles, the manifest bundle.
    EXPECT_EQ(compared, 2u * 11u + 2u);
}

TEST_F(PackerBundlesTest, CommandLineSignsWithTheKeyFile) {
    tree.Write(dir);
    fs::path keyFile = dir.path() / "signing.pem";
    ScriptSigning::PublicKey publicKey = MakeSigningKey(keyFile);
    fs::path out = dir.path() / "stdout.txt";
    std::string command = std::string("'") + MOON_PACKER_EXE + "' --source '" + source.string() + "' --server '" +
                          cdn.string() + "' --sign-key '" + keyFile.string() + "' >'" + out.string() + "' 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(out);
    std::string printed = ReadFile(out);
    EXPECT_NE(printed.find("packer: built 5 bundles"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Android/ui/village.ab\t5 assets, needs common/shared.ab"), std::string::npos) << printed;
    EXPECT_NE(printed.find("script bundles signed with"), std::string::npos) << printed;
    EXPECT_TRUE(ScriptSigning::Verify(ToBytes(ReadFile(Served("lua/lua_main.ab"))), std::span(&publicKey, 1)));
}

}  // namespace
}  // namespace moon::tools
