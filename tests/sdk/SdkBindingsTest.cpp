// The SDK as the scripts reach it: records built and read in Lua, a login answered
// through a Lua callback by the simulated native side, the event logs, the share
// factory, the code tables; and random calls into all of it.

#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/NativeBridge.h"
#include "lua/LuaEnv.h"
#include "lua/LuaFuzzDriver.h"
#include "lua/LuaTestSupport.h"
#include "sdk/platform/KXSDK.h"
#include "sdk/platform/SdkBindings.h"
#include "sdk/platform/SpecialApiUtil.h"

namespace moon {
namespace {

// The login answer nests a second code and msg inside data, because the script's callback hands
// data to OauthInfo, which reads its own code and content from that text.
constexpr const char* PROFILE = R"({
    "apis": {
        "login": {"callbacks": [{"code": 1, "msg": "ok",
                                 "data": {"code": 1, "msg": "ok", "content": {"uid": "10001", "name": "旅人"}}}]},
        "logCreateRole": {}, "tlog": {"callbacks": [{"code": 1, "msg": "logged"}]}
    },
    "platformInfo": {"kxpid": "2001", "kxpidraw": "2001"},
    "deviceInfo": {"deviceName": "desk", "osVersion": "Linux"}
})";

// The engine and the Lua environment are members, so they outlive TearDown: the facade is reset
// while the environment its callbacks come from still exists.
class SdkBindingsTest : public testing::Test {
protected:
    void SetUp() override {
        Reset();
        auto bridge = NativeBridge::CreateSimulator(PROFILE);
        // A fatal failure in SetUp makes gtest skip the test body, so no script runs without its
        // simulator.
        ASSERT_TRUE(bridge) << bridge.error();
        NativeBridge::Install(std::move(*bridge));
        BindSdk(env);
    }
    void TearDown() override { Reset(); }
    static void Reset() {
        KXSDK::Reset();
        SpecialApiUtil::Reset();
        NativeBridge::Install(nullptr);
    }

    Engine engine;
    LuaEnv env;
};

TEST_F(SdkBindingsTest, AScriptLogsInAndReadsItsRecords) {
    // result is a Lua global so that C++ can read it after the script has ended. The asserts
    // outside the callbacks are checked while the script runs, but the login and tlog callbacks
    // fire later, when the engine steps, so what they store is checked from C++.
    ASSERT_TRUE(test::RunLua(env, R"lua(
        result = {}
        moon.KXSDK.invoke("login", moon.KXParam(), function(code, msg, data)
            local login = moon.OauthInfo(data)
            result.ok = code == moon.LoginStateCode.LOGIN_SUCC and login:isOauthSucc()
            result.name = login.content.name
        end)
        local platform, device = moon.PlatformUtil.GetPlatformInfo(), moon.PlatformUtil.GetDeviceInfo()
        assert(platform.kxpid == "2001" and platform.channelKX == nil and device.osVersion == "Linux")
        assert(moon.SpecialApiUtil.IsKXPidRaw("2001") and moon.SpecialApiUtil.GetRawSpecialCode(-2) == 2)

        local role = moon.KXRole()
        role.roleId, role.roleName = "r1", "勇者"
        assert(role:toJson() == '{"roleId":"r1","roleName":"勇者"}', role:toJson())
        assert(moon.KXRole('{"serverId":"s9"}').serverId == "s9")
        local share = moon.ShareFactory.createImageWithText("/tmp/a.png", "看")
        assert(share.shareType == moon.ShareType.image_with_text and share.desc == "看" and share.title == nil)
        local location = moon.TencentLocationData('{"city":"上海","poiList":[{"name":"外滩"}]}')
        assert(location.city == "上海" and location.poiList[1].name == "外滩")
        assert(moon.UpdateStateCode.DOWNLOAD_SUCC_BUT_VERIFY_FAIL == -7 and moon.ImageStateCode.NOT_CHECK == 0)

        moon.FLog.logCreateRole("r1", "勇者", "s1", "东海")
        moon.TLog.SendLog(9)
        moon.TLog.SendLog(10, "v", function(code) result.tlog = code end)
    )lua"));
    for (int i = 0; i < 3; ++i) engine.Step(0.02);
    EXPECT_TRUE(test::Eval<bool>(env, "result.ok"));
    EXPECT_EQ(test::Eval<std::string>(env, "result.name"), "旅人");
    EXPECT_EQ(test::Eval<int>(env, "result.tlog"), 1);
    const auto& calls = NativeBridge::Current().calls();
    // Searches the whole log, as the tlog calls come after this one. The script passed no level;
    // the "0" is filled in by logCreateRole.
    const bool sent = std::any_of(calls.begin(), calls.end(), [](const NativeCall& call) {
        return call.method == "invoke" && call.args[0] == "logCreateRole" &&
               call.args[1].find(R"("roleLevel":"0")") != std::string::npos;
    });
    EXPECT_TRUE(sent);
}

TEST_F(SdkBindingsTest, RandomCallsNeverBreakTheProcessOrTheVm) {
    // A toast or an exit dialog asks nothing of the application here; a quit must not end the test.
    Application::SetQuitHandler([](int) {});
    // Puts the handler back on every way out, the early return and failed ASSERTs included; this
    // fixture's Reset does not touch it.
    struct Restore {
        ~Restore() { Application::SetQuitHandler(nullptr); }
    } restore;
    // 50 batches of 1000 make 50000 calls, and the seed is fixed rather than taken from the time,
    // so a failing run can be repeated.
    test::RunFuzz(env, engine, {.seed = 20261225, .batches = 50, .callsPerBatch = 1000});
    // A fatal assertion inside RunFuzz returns from RunFuzz alone, so this test has to stop
    // itself.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(test::RunLua(env, "total, succeeded, uncalled, labels = FuzzReport()"));
    EXPECT_EQ(test::Eval<std::string>(env, "uncalled"), "") << "every callable found was called";
    std::string labels = test::Eval<std::string>(env, "labels");
    // The bars on both sides make find match a whole label, not the start of a longer one.
    for (const char* expected : {"|KXSDK.invoke|", "|OauthInfo()|", "|KXParam:toJson|", "|TLog.SendLog|"}) {
        EXPECT_NE(labels.find(expected), std::string::npos) << expected << " was not found to call";
    }
    // After all the random calls a plain record must still be built and read.
    ASSERT_TRUE(test::RunLua(env, "assert(moon.KXUser('{\"uid\":\"7\"}'):IsAvail())"));
}

}  // namespace
}  // namespace moon
