// The native side's messages to the launcher's persistent object: texts for the scripts
// (passed on once the Lua host takes them, dropped before), the iOS host's device
// description and its start parameters.

#include "launcher/ActionHandlers.h"

#include <gtest/gtest.h>

#include "common/FirstUtil.h"
#include "engine/Engine.h"
#include "engine/NativeBridge.h"
#include "engine/SceneObject.h"
#include "telemetry/FirstRecordMsg.h"

namespace moon {
namespace {

constexpr const char* LAUNCHER = "UpdateWork";

class ActionHandlersTest : public testing::Test {
protected:
    void SetUp() override {
        FirstUtil::Reset();
        SceneObject& launcher = SceneObject::Create(LAUNCHER);
        launcher.AddComponent<AndroidActionHandler>();
        launcher.AddComponent<IosActionHandler>();
    }
    void TearDown() override {
        AndroidActionHandler::LuaCallBack = nullptr;
        IosActionHandler::LuaCallBack = nullptr;
        FirstUtil::Reset();
    }
    void Deliver(const std::string& method, const std::string& text) {
        NativeBridge::SendMessage({LAUNCHER, method, text});
        for (int i = 0; i < 2; ++i) engine.Step(0.02);
    }

    Engine engine;
};

TEST_F(ActionHandlersTest, TextsForTheScriptsWaitForNobody) {
    std::vector<std::string> heard;
    Deliver("AndroidBackLua", "too early");
    Deliver("AndroidBackHost", "for the host");
    AndroidActionHandler::LuaCallBack = [&](std::string_view text) { heard.push_back("android " + std::string(text)); };
    IosActionHandler::LuaCallBack = [&](std::string_view text) { heard.push_back("ios " + std::string(text)); };
    Deliver("AndroidBackLua", "pay:ok");
    Deliver("IosBackLua", "share:done");
    Deliver("AndroidBackHost", "still for the host");
    EXPECT_EQ(heard, (std::vector<std::string>{"android pay:ok", "ios share:done"}));
}

TEST_F(ActionHandlersTest, TheIosHostGivesTheDeviceAndTheStartParameters) {
    Deliver("IosBackHost", "InitSdk;uuid-1;Alice's phone;iPhone15,2");
    EXPECT_EQ(FirstRecordMsg::did, "uuid-1");
    EXPECT_EQ(FirstRecordMsg::device_name, "Alice's phone");
    EXPECT_EQ(FirstRecordMsg::os, "iPhone15,2");

    Deliver("IosBackHost", "InitSdkKx;37|x|y|keys.txt|IOS_CN");
    EXPECT_EQ(FirstUtil::IosParam, "37|x|y|keys.txt|IOS_CN");
    EXPECT_EQ(FirstUtil::XorKey, 37);
    EXPECT_EQ(FirstUtil::XorKeyStr, "37");
    EXPECT_EQ(FirstUtil::KeyDicStr, "keys.txt");
    EXPECT_EQ(FirstUtil::PGTarget, "IOS_CN");

    // One field: only the key.
    Deliver("IosBackHost", "InitSdkKx;5");
    EXPECT_EQ(FirstUtil::XorKey, 5);
    EXPECT_EQ(FirstUtil::XorKeyStr, "5");
    EXPECT_EQ(FirstUtil::KeyDicStr, "keys.txt");
    EXPECT_EQ(FirstUtil::PGTarget, "IOS_CN");

    // A key that is no number changes no key; too few pieces and other messages change nothing.
    for (const char* ignored : {"InitSdkKx;seven|a|b|other.txt", "InitSdk;uuid-2;name", "InitSdkKx", "Hello;1;2;3"}) {
        Deliver("IosBackHost", ignored);
    }
    EXPECT_EQ(FirstUtil::XorKey, 5);
    EXPECT_EQ(FirstUtil::XorKeyStr, "5");
    EXPECT_EQ(FirstUtil::KeyDicStr, "other.txt");
    EXPECT_EQ(FirstRecordMsg::did, "uuid-1");
}

}  // namespace
}  // namespace moon
