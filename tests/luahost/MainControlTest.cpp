// The main controller as the launcher's hand-over creates it: the launcher's settings
// reach the scripts' holders, the step log records the hand-over, and the Lua host is
// attached and started with the scripts in LuaDic.

#include <gtest/gtest.h>

#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "common/GameDefine.h"
#include "common/Global.h"
#include "assets/ResourceManager.h"
#include "engine/AssetBundleBuilder.h"
#include "engine/Engine.h"
#include "engine/Paths.h"
#include "engine/SceneObject.h"
#include "lua/LuaTestSupport.h"
#include "luahost/HostBindings.h"
#include "luahost/MainControl.h"
#include "luahost/MainLua.h"
#include "support/StepUntilDone.h"
#include "support/TempDir.h"
#include "telemetry/RecordMsg.h"

namespace moon {
namespace {

class MainControlTest : public testing::Test {
protected:
    void SetUp() override {
        ResourceManager::ScriptsFromFolder = true;
        FirstUtil::Reset();
        FirstUtil::OutVersion = "1.0.7";
        FirstUtil::PackVersion = "1.0.0";
        FirstUtil::SDKName = "moon_test";
        FirstUtil::IsShowLog = false;
        FirstUtil::CurrLang = "cn";
        FirstUtil::IsMutLang = true;
        FirstUtil::Langs = "en,English;cn,中文";
        FirstUtil::CheckCtr = "1";
        FirstResource::InitAppFileList("Android/a.ab\t1\t1\n");
        MainLua::LuaDic["LuaStart"] = R"(
            seen = moon.Global.OutVersion .. " " .. moon.GameDefine.SDKName .. " " .. moon.GameDefine.CurrLang
            function FirstInit() firstInit = true end
            function Seen() return seen .. (firstInit and " FirstInit" or "") end)";
    }
    void TearDown() override {
        ResourceManager::ScriptsFromFolder = false;
        ResourceManager::Reset();
        MainLua::LuaDic.clear();
        RecordMsg::Reset();
        FirstUtil::Reset();
        FirstResource::Reset();
    }

    test::ScopedBinders binders{&BindHost};
    Engine engine;
};

TEST_F(MainControlTest, TheHandOverStartsTheScriptsWithTheLaunchersSettings) {
    SceneObject& controller = SceneObject::Create("MainController");
    MainControl* control = controller.AddComponent<MainControl>();
    ASSERT_NE(control, nullptr);

    EXPECT_EQ(Global::OutVersion, "1.0.7");
    EXPECT_EQ(Global::PackVersion, "1.0.0");
    EXPECT_EQ(GameDefine::SDKName, "moon_test");
    EXPECT_FALSE(GameDefine::isShowLog);
    EXPECT_EQ(GameDefine::CurrLang, "cn");
    EXPECT_TRUE(GameDefine::IsMutLang);
    EXPECT_EQ(GameDefine::CheckCtr, "1");
    EXPECT_EQ(FirstResource::AppFileDic(), nullptr) << "the launcher's lists are handed over";

    EXPECT_EQ(ResourceManager::appFileDic, (ResourceManager::Index{{"a.ab", "1"}})) << "the asset manager took them";

    // The asset manager's start-up (the settings, the manifest, the common loads) runs
    // over frames; the host is attached when it is done.
    ASSERT_TRUE(test::StepUntil(engine, [&] { return control->luaModule() != nullptr; }));
    ASSERT_FALSE(FirstUtil::stepLogList.empty());
    EXPECT_TRUE(FirstUtil::stepLogList.front().starts_with("10,MainControlAwake:==="));
    EXPECT_TRUE(FirstUtil::stepLogList.back().starts_with("11,FirstInit:==="));

    MainLua* host = control->luaModule();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(&host->sceneObject(), &controller);
    EXPECT_EQ(MainLua::Instance(), host);
    EXPECT_EQ(host->luaEnv()->Global<std::string()>("Seen")(), "1.0.7 moon_test cn FirstInit");
}

// The entry script runs inside the asset manager's start-up task; destroying the
// manager there leaves the task to finish on an object that is gone but not freed.
TEST_F(MainControlTest, AnEntryScriptThatDestroysTheAssetManagerLetsItsStartUpFinish) {
    // The first common loads come from downloaded bundles, so the start-up ends in a
    // load's completion, as in a real package.
    test::TempDir data;
    Paths::SetPersistentDataPath(data.str());
    std::string list;
    for (std::string_view path : {"prefab/ui/common/fontprefab.ab", "shader/ui/ui-default-gray.ab"}) {
        AssetBundleBuilder builder;
        ASSERT_TRUE(builder.AddText("common", "text"));
        auto bytes = builder.Write();
        ASSERT_TRUE(bytes) << bytes.error();
        data.Write("out/Android/" + std::string(path), AsText(*bytes));
        list += "Android/" + std::string(path) + "\t" + FirstUtil::Crc32(AsText(*bytes)) + "\t1\n";
    }
    FirstResource::InitSdFileList(list);
    MainLua::LuaDic["LuaStart"] = R"(
        moon.Object.DestroyImmediate(moon.SceneObject.Find("Singleton ResourceManager"))
        function FirstInit() firstInit = true end
        function Seen() return tostring(firstInit) end)";
    SceneObject& controller = SceneObject::Create("MainController");
    MainControl* control = controller.AddComponent<MainControl>();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(test::StepUntil(engine, [&] { return control->luaModule() != nullptr; }));
    for (int frame = 0; frame < 10; ++frame) engine.Step(0.02);
    EXPECT_EQ(SceneObject::Find("Singleton ResourceManager"), nullptr);
    EXPECT_EQ(control->luaModule()->luaEnv()->Global<std::string()>("Seen")(), "true");
}

}  // namespace
}  // namespace moon
