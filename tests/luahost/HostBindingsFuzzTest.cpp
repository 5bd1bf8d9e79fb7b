// The settings holders, the log and the reporter as the scripts reach them, called a
// hundred thousand times with random arguments by the bindings' fuzz driver: the
// process survives (the sanitizers watch), nothing is written outside the data
// directory the test owns, and the VM works afterwards.

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "assets/AssetBindings.h"
#include "assets/ResourceManager.h"
#include "common/FirstUtil.h"
#include "common/Log.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Paths.h"
#include "engine/SceneObject.h"
#include "lua/LuaFuzzDriver.h"
#include "luahost/HostBindings.h"
#include "luahost/MainLua.h"
#include "support/TempDir.h"
#include "telemetry/RecordMsg.h"
#include "telemetry/TelemetryBindings.h"

namespace moon {
namespace {

// The names in the working directory, which no script call may add to.
std::set<std::string> WorkingDirectory() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The process-wide state the runs change, put back however a test ends.
class HostBindingsFuzzTest : public testing::Test {
protected:
    void SetUp() override {
        Paths::SetPersistentDataPath(data.str());
        Application::SetQuitHandler([this](int) { ++quits; });
    }
    void TearDown() override {
        Application::SetQuitHandler(nullptr);
        MainLua::LuaDic.clear();
        FirstUtil::Reset();
        Log::Reset();
        RecordMsg::Reset();
        ResourceManager::Reset();
    }

    test::TempDir data;
    int quits = 0;
    test::ScopedBinders binders{&BindHost, &BindTelemetry, &BindAssets};
    Engine engine;
};

TEST_F(HostBindingsFuzzTest, RandomCallsIntoTheHostsBindingsNeverBreakTheProcessOrTheVm) {
    std::set<std::string> before = WorkingDirectory();
    LuaEnv env;

    test::RunFuzz(env, engine,
                  {.seed = 20261224, .batches = 100, .callsPerBatch = 1000, .hostObjects = {"Singleton ResourceManager"}});
    if (HasFatalFailure()) return;

    ASSERT_TRUE(test::RunLua(env, "total, succeeded, uncalled, labels, classes, mutations = FuzzReport()"));
    EXPECT_GT(test::Eval<int>(env, "mutations"), 1000) << "finalizers ran inside the calls";
    // How many callbacks the host's bindings call back here depends on the run's random
    // steps (whether they destroy the asset manager early, which the data path's length
    // alone changes), so self-clearing callbacks are counted in the engine's fuzz, whose
    // steps do not depend on the machine.
    EXPECT_EQ(test::Eval<int>(env, "total"), 100 * 1000);
    EXPECT_EQ(test::Eval<std::string>(env, "uncalled"), "") << "every callable found was called";
    std::string labels = test::Eval<std::string>(env, "labels");
    for (const char* expected : {"|FirstUtil.Crc32|", "|FirstUtil.OutVersion=|", "|FirstUtil.ExitApp|",
                                 "|GameDefine.SDKName=|", "|Global.Instance|", "|Global:ResetData|",
                                 "|GameSetting.LAYER_MASK_UI|", "|Log.Debug|", "|Log.Exception|",
                                 "|Log.LogLevel=|", "|RecordMsg.Error|", "|RecordMsg.roleName=|",
                                 "|ResourceManager:LoadAsset|", "|ResourceManager:UnloadAsset|",
                                 "|ResourceManager.ChangeHttpPath|"}) {
        EXPECT_NE(labels.find(expected), std::string::npos) << expected << " was not found to call";
    }
    EXPECT_GT(quits, 0);
    EXPECT_EQ(WorkingDirectory(), before);
    ASSERT_TRUE(test::RunLua(env, R"(
        moon.GameDefine.SDKName = 'after'
        assert(moon.GameDefine.SDKName == 'after')
        assert(moon.FirstUtil.Crc32('abc') == '352441c2')
        assert(moon.RecordType.CrcError == 3004))"));
}

// The same calls from inside the Lua host's own VM, a batch a frame, with the host's
// object among those the scripts destroy: the host ends once, from whichever call.
TEST_F(HostBindingsFuzzTest, ScriptsThatDestroyTheHostFromAnyCallEndIt) {
    SceneObject& controller = SceneObject::Create("MainController");
    MainLua::LuaDic["LuaStart"] = "function Update() FuzzBatch(200) end";
    Handle<MainLua> host(controller.AddComponent<MainLua>());
    ASSERT_TRUE(host && host->entryScriptRan());
    ASSERT_TRUE(test::LoadFuzzDriver(*host->luaEnv()));
    ASSERT_TRUE(test::RunLua(*host->luaEnv(), R"(FuzzSetup(20270101, nil, {"MainController", "Singleton ResourceManager"}))"));
    for (int frame = 0; frame < 500 && host; ++frame) engine.Step(1.0 / 60.0);
    EXPECT_FALSE(host) << "the scripts destroyed the host";
    EXPECT_TRUE(MainLua::HostDestroyed());
    for (int frame = 0; frame < 3; ++frame) engine.Step(1.0 / 60.0);
}

}  // namespace
}  // namespace moon
