/*
 * Runs the SDK facade, the launcher's exit and the Android activity calls against a simulated
 * native side. Calls end in the process-wide NativeBridge, whose log the tests read, and the
 * simulated answers arrive while the engine steps, so a test first calls, then steps, then checks.
 * The facade, FirstUtil, the bridge and the quit handler outlive a test, so the fixture clears
 * them on both sides of it. A test that needs a native side installs a profile before its first
 * SDK call.
 */
#include "sdk/platform/KXSDK.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/FirstUtil.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/NativeBridge.h"
#include "engine/SceneObject.h"
#include "sdk/core/KXCallbackHolder.h"
#include "sdk/core/KXCode.h"
#include "sdk/platform/AndroidSdkKx.h"
#include "sdk/platform/PlatformUtil.h"
#include "sdk/platform/SdkReleaseService.h"
#include "SdkTestSupport.h"

namespace moon {
namespace {

using test::ConsoleCapture;

class KXSDKTest : public testing::Test {
protected:
    // gtest makes the engine member before SetUp and destroys it after TearDown, so both resets
    // run while an engine exists.
    void SetUp() override { ResetAll(); }
    void TearDown() override { ResetAll(); }

    static void ResetAll() {
        KXSDK::Reset();
        FirstUtil::Reset();
        // Null takes the simulator away but leaves Current() usable: the test without native code
        // still reads an empty call log from it.
        NativeBridge::Install(nullptr);
        Application::SetQuitHandler(nullptr);
    }

    static void UseProfile(std::string_view profile) {
        auto bridge = NativeBridge::CreateSimulator(profile);
        // Returns from this helper alone when the profile is refused, before the result is
        // dereferenced; the calling test goes on with no simulator installed.
        ASSERT_TRUE(bridge) << bridge.error();
        NativeBridge::Install(std::move(*bridge));
    }
    static void UseDemoProfile() {
        std::ifstream file(MOON_DEMO_SDK_PROFILE);
        std::ostringstream text;
        text << file.rdbuf();
        UseProfile(text.str());
    }
    void Steps(int frames) {
        for (int i = 0; i < frames; ++i) engine.Step(0.02);
    }

    Engine engine;
};

TEST_F(KXSDKTest, TheDemoProfileAnswersTheLaunchersThreeCalls) {
    UseDemoProfile();
    std::vector<std::int32_t> initCodes, updateCodes;
    KXParam initParam, updateParam;
    KXSDK::invoke("setCallbackInitState", &initParam,
                  [&](std::int32_t code, const KXText&, const KXText&) { initCodes.push_back(code); });
    KXSDK::invoke("checkUpdate", &updateParam,
                  [&](std::int32_t code, const KXText&, const KXText&) { updateCodes.push_back(code); });
    // Answers do not come from inside invoke; they wait for an engine step.
    EXPECT_TRUE(initCodes.empty());
    Steps(2);
    EXPECT_EQ(initCodes, std::vector<std::int32_t>{KXCode::SUCC});
    EXPECT_EQ(updateCodes, std::vector<std::int32_t>{1});
    EXPECT_TRUE(KXSDK::invoker().backs().empty());

    // -1 stands for a handler that has not run, as the expected exit code is 0.
    int quitCode = -1;
    Application::SetQuitHandler([&](int code) { quitCode = code; });
    FirstUtil::ReleaseAndExit(false);
    EXPECT_EQ(quitCode, -1) << "the exit waits for the release's answer";
    Steps(1);
    EXPECT_EQ(quitCode, 0);

    // The native side saw the receiver's registration first, then the three calls.
    const auto& calls = NativeBridge::Current().calls();
    std::vector<std::string> sent;
    for (const NativeCall& call : calls) {
        // The first argument of an "invoke" is the API name; the filter drops the receiver's
        // registration, which is checked by itself below.
        if (call.method == "invoke") sent.push_back(call.args[0]);
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"setCallbackInitState", "checkUpdate", "release"}));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].method, "setCallbackDefault");
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"OnCallbackKX", "KXBackObj:KXSDK.KXSDKClient"}));
}

TEST_F(KXSDKTest, TheReceiverIsMadeOnceAndSurvivesSceneLoads) {
    UseDemoProfile();
    EXPECT_FALSE(KXSDK::hasInit);
    // The receiver is made on demand: this query makes it, while the platform and device queries
    // of the next test do not.
    EXPECT_TRUE(KXSDK::isSupport("checkUpdate"));
    EXPECT_TRUE(KXSDK::hasInit);
    ASSERT_TRUE(KXCallbackHolder::Instance);
    SceneObject* object = SceneObject::Find("KXBackObj:KXSDK.KXSDKClient");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(&object->scene(), &engine.keptScene());
    EXPECT_FALSE(KXSDK::isSupport("unknownApi"));
    engine.LoadScene("Next");
    Steps(1);
    // Comparing addresses rules out a new object made under the same name.
    EXPECT_EQ(SceneObject::Find("KXBackObj:KXSDK.KXSDKClient"), object);

    std::vector<std::int32_t> codes;
    KXSDK::invoke("setCallbackInitState", nullptr,
                  [&](std::int32_t code, const KXText&, const KXText&) { codes.push_back(code); });
    Steps(2);
    EXPECT_EQ(codes, std::vector<std::int32_t>{1});
}

TEST_F(KXSDKTest, DirectFacadeCallsDoNotMakeTheReceiver) {
    UseDemoProfile();
    auto info = PlatformUtil::GetPlatformInfo();
    EXPECT_EQ(info->kxpidraw, "2001");
    EXPECT_EQ(info->channelSY, "desktop");
    auto device = PlatformUtil::GetDeviceInfo();
    EXPECT_EQ(device->deviceId, "sdk-sim-0001");
    EXPECT_EQ(device->packageName, "com.moonframe.client");
    EXPECT_FALSE(KXSDK::hasInit);
    EXPECT_EQ(SceneObject::Find("KXBackObj:KXSDK.KXSDKClient"), nullptr);
}

TEST_F(KXSDKTest, WithoutNativeCodeEveryAnswerIsEmpty) {
    ConsoleCapture console;
    auto device = PlatformUtil::GetDeviceInfo();
    EXPECT_FALSE(device->deviceId);
    EXPECT_EQ(device->toJson(), "{}");
    EXPECT_FALSE(KXSDK::isSupport("checkUpdate"));
    EXPECT_EQ(KXSDK::invoke("checkUpdate", nullptr, nullptr), std::nullopt);
    EXPECT_TRUE(NativeBridge::Current().calls().empty()) << "no class handle, no call";
    EXPECT_TRUE(console.Has(ConsoleKind::Error, "is not available"));

    // The release has nothing to wait for.
    int quitCode = -1;
    Application::SetQuitHandler([&](int code) { quitCode = code; });
    FirstUtil::ReleaseAndExit(false);
    EXPECT_EQ(quitCode, 0);
}

TEST_F(KXSDKTest, TheClientAsksOnlyItsConfiguredClass) {
    UseProfile(R"({"className":"com.example.Other","apis":{"a":{}}})");
    // The profile knows a single class, and it is not the one the client starts with, so the
    // client has no handle and answers false until loadClass names the right one.
    KXSDKClient client;
    EXPECT_FALSE(client.javaClass());
    EXPECT_FALSE(client.isSupport("a"));
    client.loadClass("com.example.Other");
    ASSERT_TRUE(client.javaClass());
    EXPECT_TRUE(client.isSupport("a"));
    EXPECT_EQ(NativeBridge::Current().calls().back().className, "com.example.Other");
}

TEST_F(KXSDKTest, ActivityCallsGoThroughTheBridgeAndFailuresAreLoggedAsExceptions) {
    UseProfile(R"({"activityMethods":["CallAndroidFunc"]})");
    ConsoleCapture console;
    AndroidSdkKx::Instance().CallSDKFun("{\"k\":1}");
    AndroidSdkKx::Instance().CallSpecialSDKFun("Vibrate", {"100", "2"});
    const auto& calls = NativeBridge::Current().calls();
    // The profile lists just CallAndroidFunc, so Vibrate fails, yet the failed call is in the log
    // too.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, "CallAndroidFunc");
    EXPECT_EQ(calls[0].args, std::vector<std::string>{"{\"k\":1}"});
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"100", "2"}));
    EXPECT_TRUE(console.Has(ConsoleKind::Exception, "Vibrate"));
    EXPECT_TRUE(AndroidSdkKx::Instance().platformAndroidObject);
    EXPECT_EQ(AndroidSdkKx::GetParams(std::vector<std::string>{}), "");
    EXPECT_EQ(AndroidSdkKx::GetParams(std::vector<std::string>{"a", "b"}), "a,b");
}

TEST_F(KXSDKTest, TheReleaseFinishesOnTheFirstAnswerOnly) {
    // The first answer's "_keep_" holds the registration open; without it a second answer would
    // have no callback to reach, and the service's own guard would go untested.
    UseProfile(R"({"apis":{"release":{"callbacks":[{"code":-1,"_keep_":true},{"code":1,"delay":1}]}}})");
    ASSERT_TRUE(KXSDK::isSupport("release"));
    SdkReleaseService service;
    int done = 0;
    service.Release([&] { ++done; });
    Steps(3);
    EXPECT_EQ(done, 1);
}

TEST(KXCodeTest, Tags) {
    EXPECT_EQ(KXCode::getTag(1), "succ");
    EXPECT_EQ(KXCode::getTag(-1), "fail");
    EXPECT_EQ(KXCode::getTag(-2), "cancel");
    // A code without a name of its own comes back as its number in text.
    EXPECT_EQ(KXCode::getTag(7), "7");
    EXPECT_TRUE(KXCode::isSucc(1) && KXCode::isFail(-1) && KXCode::isCancel(-2));
}

}  // namespace
}  // namespace moon
