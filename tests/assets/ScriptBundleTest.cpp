// The Lua script bundles at start-up: fetched from the out dir, descrambled, verified
// against the configured signing keys and put into the script table, and what happens
// to a bundle that is unsigned, signed by another key, or does not arrive.

#include <cstdio>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "assets/ResourceManager.h"
#include "assets/Util.h"
#include "common/BuildConfig.h"
#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "common/ScriptSigning.h"
#include "engine/AssetBundleBuilder.h"
#include "engine/Engine.h"
#include "engine/Paths.h"
#include "lua/ScriptTable.h"
#include "support/StepUntilDone.h"
#include "support/TempDir.h"
#include "telemetry/RecordMsg.h"

namespace moon {
namespace {

// A private key file and its public half, as hex for the build configuration.
struct Key {
    std::string file;
    std::string publicHex;
};

Key MakeKey(const test::TempDir& dir, const std::string& name) {
    Key key{(dir.path() / (name + ".pem")).string(), {}};
    EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    unsigned char raw[32];
    std::size_t size = sizeof raw;
    EVP_PKEY_get_raw_public_key(pkey, raw, &size);
    char hex[3];
    for (unsigned char byte : raw) {
        std::snprintf(hex, sizeof hex, "%02x", byte);
        key.publicHex += hex;
    }
    std::FILE* file = std::fopen(key.file.c_str(), "wb");
    PEM_write_PrivateKey(file, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
    EVP_PKEY_free(pkey);
    return key;
}

class ScriptBundleTest : public testing::Test {
protected:
    void SetUp() override {
        Paths::SetPersistentDataPath(data.str());
        studio = MakeKey(keys, "studio");
        other = MakeKey(keys, "other");
    }
    void TearDown() override {
        // A fresh manager for the next case: the start-up state belongs to the instance.
        if (ResourceManager::Exists()) Object::DestroyImmediate(&ResourceManager::Instance()->sceneObject());
        BuildConfig::Reset();
        ResourceManager::Reset();
        LuaScripts.clear();
        FirstUtil::Reset();
        FirstResource::Reset();
        RecordMsg::Reset();
    }

    // Only the studio's key is trusted.
    void TrustTheStudio() {
        package.Write("build-config.json", R"({"scriptSigning": {"publicKeys": [")" + studio.publicHex + R"("]}})");
        ASSERT_TRUE(BuildConfig::LoadOverrideBeside(package.path() / "package.zip"));
    }

    // A script bundle as the packer writes it (scrambled, signed by `signer` when given)
    // in the out dir; answers its list line.
    std::string ScriptBundle(const std::string& name, const std::string& module, const Key* signer) {
        AssetBundleBuilder builder;
        EXPECT_TRUE(builder.AddText(module, "return '" + module + "'"));
        Bytes bytes = *builder.Write();
        Util::_MaskData(bytes);
        if (signer) bytes = *ScriptSigning::Sign(bytes, signer->file);
        data.Write("out/Android/lua/" + name + ".ab", AsText(bytes));
        return "Android/lua/" + name + ".ab\t" + FirstUtil::Crc32(AsText(bytes)) + "\t1\n";
    }

    // Starts the asset manager on the out dir and steps until it is ready or a script
    // bundle failed.
    ResourceManager& StartUp(const std::string& list, bool& ready) {
        FileDicPtr sd;
        FirstResource::_ReadFileList(sd, list);
        ResourceManager& manager = *ResourceManager::Instance();
        manager.InitFileDic(nullptr, sd.get(), nullptr, [&ready] { ready = true; });
        EXPECT_TRUE(test::StepUntil(engine, [&] { return ready || (manager.luaFailed && manager.loadCommon); }));
        return manager;
    }

    test::TempDir data, keys, package;
    Key studio, other;
    Engine engine;
};

TEST_F(ScriptBundleTest, SignedBundlesFillTheScriptTable) {
    TrustTheStudio();
    bool ready = false;
    StartUp(ScriptBundle("lua_main", "LuaStart", &studio) + ScriptBundle("lua_config", "dt_items", &studio), ready);
    EXPECT_TRUE(ready);
    EXPECT_EQ(LuaScripts, (ScriptTable{{"LuaStart", "return 'LuaStart'"}, {"dt_items", "return 'dt_items'"}}));
}

TEST_F(ScriptBundleTest, WithAKeyConfiguredOnlyItsSignaturesAreRun) {
    struct Case {
        const char* name;
        const Key* signer;  // nullptr: unsigned
    } cases[] = {{"unsigned", nullptr}, {"signed by another key", &other}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrustTheStudio();
        bool ready = false;
        ResourceManager& manager =
            StartUp(ScriptBundle("lua_main", "LuaStart", c.signer) + ScriptBundle("lua_config", "dt_items", &studio), ready);
        EXPECT_FALSE(ready) << "the game does not start with unverified scripts";
        EXPECT_TRUE(manager.luaFailed);
        EXPECT_FALSE(LuaScripts.contains("LuaStart"));
        bool refused = false;
        for (const auto& line : FirstUtil::stepLogList) refused = refused || line.starts_with("1171,ParseLuaError");
        EXPECT_TRUE(refused);
        TearDown();
        SetUp();
    }
}

TEST_F(ScriptBundleTest, WithoutAKeyUnsignedBundlesLoadAsTheyAre) {
    bool ready = false;
    StartUp(ScriptBundle("lua_main", "LuaStart", nullptr) + ScriptBundle("lua_config", "dt_items", nullptr), ready);
    EXPECT_TRUE(ready);
    EXPECT_TRUE(LuaScripts.contains("LuaStart"));
}

TEST_F(ScriptBundleTest, AMissingBundleStopsTheStartUp) {
    bool ready = false;
    ResourceManager& manager = StartUp(ScriptBundle("lua_main", "LuaStart", nullptr), ready);
    EXPECT_FALSE(ready);
    EXPECT_TRUE(manager.luaFailed);
    EXPECT_EQ(manager.loadLua, 1);
}

}  // namespace
}  // namespace moon
