#include "engine/NativeBridge.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Component.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/NativeSimulator.h"
#include "engine/SceneObject.h"

namespace moon {
namespace {

// Keeps every text delivered to its method.
class Inbox : public Component {
public:
    explicit Inbox(std::string method = "OnMessage") : m_method(std::move(method)) {}
    std::vector<std::string> received;

protected:
    void OnAttach() override {
        // Registration happens on attach, when the constructor has already set the method name;
        // several components may take the same method.
        NativeBridge::AddReceiver(*this, m_method, [this](const std::string& text) { received.push_back(text); });
    }

private:
    std::string m_method;
};

// A refused profile fails the test with its error text but still yields a bridge, the empty one,
// so callers can use the result without a null check.
std::unique_ptr<NativeBridge> Simulator(std::string_view profile) {
    auto bridge = NativeBridge::CreateSimulator(profile);
    EXPECT_TRUE(bridge) << (bridge ? "" : bridge.error());
    return bridge ? std::move(*bridge) : NativeBridge::CreateNone();
}

// Only login has callbacks: its first answer is due in the next frame and its second two frames
// later. The three api entries give a text, no return and an object, which the cases below
// compare.
constexpr std::string_view PROFILE = R"({
  "className": "com.example.Sdk",
  "apis": {
    "login": {"return": "sync answer", "callbacks": [{"code": 1, "msg": "ok", "data": {"uid": "7"}},
                                                      {"code": 2, "_keep_": true, "delay": 2}]},
    "hidden": {"supported": false},
    "structured": {"return": {"a": 1}}
  },
  "deviceInfo": {"deviceId": "d1"},
  "activityMethods": ["CallAndroidFunc"]
})";

TEST(NativeBridgeTest, SimulatorAnswersTheThreeStaticMethodsFromItsProfile) {
    auto bridge = Simulator(PROFILE);
    EXPECT_TRUE(bridge->HasClass("com.example.Sdk"));
    EXPECT_FALSE(bridge->HasClass("com.other.Sdk"));

    struct Case {
        const char* name;
        const char* method;
        std::vector<std::string> args;
        NativeValue expected;
    };
    // Support and return are separate: hidden is reported as unsupported, yet invoking it, like
    // invoking an unknown api, succeeds with an empty value instead of an error.
    const Case cases[] = {
        {"supported api", "isSupport", {"login"}, true},
        {"api marked unsupported", "isSupport", {"hidden"}, false},
        {"unknown api", "isSupport", {"nope"}, false},
        {"info answers count as apis", "isSupport", {"getDeviceInfo"}, true},
        {"return text", "invoke", {"login", "{}"}, std::string("sync answer")},
        {"object return as its text", "invoke", {"structured", "{}"}, std::string(R"({"a":1})")},
        {"device info", "invoke", {"getDeviceInfo", "{}"}, std::string(R"({"deviceId":"d1"})")},
        {"no return", "invoke", {"hidden", "{}"}, NativeValue()},
        {"unknown api answers none", "invoke", {"nope", "{}"}, NativeValue()},
        {"callback target", "setCallbackDefault", {"OnMessage", "Target"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = bridge->CallStatic("com.example.Sdk", c.method, c.args);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(*answer, c.expected);
    }
    EXPECT_FALSE(bridge->CallStatic("com.other.Sdk", "isSupport", {"login"}));
    EXPECT_FALSE(bridge->CallStatic("com.example.Sdk", "invoke", {"only one argument"}));
    EXPECT_FALSE(bridge->CallStatic("com.example.Sdk", "shutdown", {}));
    // Ten cases and three refused calls make 13 records; the HasClass queries are not counted.
    EXPECT_EQ(bridge->calls().size(), std::size(cases) + 3);
    EXPECT_EQ(bridge->calls().front().method, "isSupport");
    EXPECT_EQ(bridge->calls().front().args, std::vector<std::string>{"login"});
}

TEST(NativeBridgeTest, ActivityCallsSucceedOnlyForTheProfilesMethods) {
    auto bridge = Simulator(PROFILE);
    EXPECT_TRUE(bridge->CallActivity("CallAndroidFunc", {"p"}));
    auto missing = bridge->CallActivity("Vibrate", {});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("Vibrate"), std::string::npos);
    ASSERT_EQ(bridge->calls().size(), 2u);
    EXPECT_EQ(bridge->calls()[0].kind, NativeCallKind::Activity);
    EXPECT_TRUE(Simulator("{}")->CallActivity("Anything", {}));
}

TEST(NativeBridgeTest, CallbackMessagesReachTheTargetOnTheMainThreadAfterTheirDelay) {
    Engine engine;
    auto& target = SceneObject::Create("Target");
    auto* inbox = target.AddComponent<Inbox>();
    auto bridge = Simulator(PROFILE);
    // Method first, object second, the reverse of the order in SendMessage.
    ASSERT_TRUE(bridge->CallStatic("com.example.Sdk", "setCallbackDefault", {"OnMessage", "Target"}));
    // The _id_ is copied into each answer, so a reply can be matched to its request.
    ASSERT_TRUE(bridge->CallStatic("com.example.Sdk", "invoke", {"login", R"({"_id_":"42_1000001"})"}));
    EXPECT_TRUE(inbox->received.empty()) << "never inside the call";

    engine.Step(0.02);
    ASSERT_EQ(inbox->received.size(), 1u);
    EXPECT_EQ(inbox->received[0], R"({"_id_":"42_1000001","_api_":"login","code":1,"msg":"ok","data":{"uid":"7"}})");
    engine.Step(0.02);
    EXPECT_EQ(inbox->received.size(), 1u) << "the second message waits two frames more";
    // Delay 2 is due here: the first step delivers delay 0, the second would deliver delay 1, the
    // third delivers delay 2.
    engine.Step(0.02);
    ASSERT_EQ(inbox->received.size(), 2u);
    // The delay sets only the frame and is left out of the text, while _keep_ is passed on.
    EXPECT_EQ(inbox->received[1], R"({"_id_":"42_1000001","_api_":"login","code":2,"_keep_":true})");
}

TEST(NativeBridgeTest, CallsWithoutACallbackIdSendNothing) {
    Engine engine;
    auto* inbox = SceneObject::Create("Target").AddComponent<Inbox>();
    auto bridge = Simulator(PROFILE);
    ASSERT_TRUE(bridge->CallStatic("com.example.Sdk", "setCallbackDefault", {"OnMessage", "Target"}));
    // A missing _id_ and arguments that are not JSON are no errors: the calls succeed and only the
    // callbacks are left out.
    ASSERT_TRUE(bridge->CallStatic("com.example.Sdk", "invoke", {"login", R"({"x":1})"}));
    ASSERT_TRUE(bridge->CallStatic("com.example.Sdk", "invoke", {"login", "not json"}));
    // Five frames outlast the longest delay in the profile, which needs three, so a late message
    // would show.
    for (int i = 0; i < 5; ++i) engine.Step(0.02);
    EXPECT_TRUE(inbox->received.empty());
}

TEST(NativeBridgeTest, MessagesFindTheObjectWhenDueAndSkipDestroyedReceivers) {
    Engine engine;
    std::vector<ConsoleLine> lines;
    ScopedConsoleSubscription capture([&](const ConsoleLine& line) { lines.push_back(line); });

    NativeBridge::SendMessage({"Nobody", "OnMessage", "lost", 0});
    engine.Step(0.02);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, ConsoleKind::Warning);
    EXPECT_NE(lines[0].text.find("Nobody"), std::string::npos);

    // An object created after the message was sent but before it is due still gets it.
    NativeBridge::SendMessage({"Late", "OnMessage", "hello", 1});
    // With delay 1 the name is not looked up in this step, where Late does not exist yet, but in
    // the next.
    engine.Step(0.02);
    auto& late = SceneObject::Create("Late");
    auto* first = late.AddComponent<Inbox>();
    auto* second = late.AddComponent<Inbox>();
    auto* other = late.AddComponent<Inbox>("OnOther");
    engine.Step(0.02);
    EXPECT_EQ(first->received, std::vector<std::string>{"hello"});
    EXPECT_EQ(second->received, std::vector<std::string>{"hello"});
    EXPECT_TRUE(other->received.empty());

    NativeBridge::SendMessage({"Late", "OnMessage", "again", 0});
    // Both OnMessage receivers go while the text is queued. The object is still found, with only
    // OnOther on it, so the warning is about the method rather than a missing object.
    Object::DestroyImmediate(second);
    NativeBridge::RemoveReceivers(*first);
    lines.clear();
    engine.Step(0.02);
    EXPECT_EQ(first->received.size(), 1u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("no receiver for OnMessage"), std::string::npos);
}

TEST(NativeBridgeTest, WithoutAnEngineMessagesAreDroppedWithAWarning) {
    std::vector<ConsoleLine> lines;
    ScopedConsoleSubscription capture([&](const ConsoleLine& line) { lines.push_back(line); });
    // No engine is there to hold the message, so the warning comes inside the call, without a
    // step.
    NativeBridge::SendMessage({"Target", "OnMessage", "x", 0});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, ConsoleKind::Warning);
}

TEST(NativeBridgeTest, NoNativeCodeHasNoClassAndNoActivity) {
    auto none = NativeBridge::CreateNone();
    EXPECT_FALSE(none->HasClass("com.example.Sdk"));
    EXPECT_FALSE(none->CallStatic("com.example.Sdk", "isSupport", {"x"}));
    EXPECT_FALSE(none->CallActivity("CallAndroidFunc", {}));
    EXPECT_EQ(none->calls().size(), 2u);

    // Installing null leaves a usable bridge that knows no class, so Current() still has something
    // to return.
    NativeBridge::Install(nullptr);
    EXPECT_FALSE(NativeBridge::Current().HasClass("any"));
    NativeBridge::Install(Simulator("{}"));
    // A profile without className says yes to a class it does not name.
    EXPECT_TRUE(NativeBridge::Current().HasClass("any"));
    NativeBridge::Install(nullptr);
}

TEST(NativeBridgeTest, CreateChoosesTheVariantFromTheOptions) {
    auto none = NativeBridge::Create({});
    ASSERT_TRUE(none);
    EXPECT_FALSE((*none)->HasClass("x"));
    // The failure comes from Create itself, for an unreadable profile as for a helper that cannot
    // be started, and not from a later call.
    auto missing = NativeBridge::Create({.simulatorProfile = "/nonexistent/profile.json", .helperCommand = {}});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("/nonexistent/profile.json"), std::string::npos);
    EXPECT_FALSE(NativeBridge::Create({.simulatorProfile = {}, .helperCommand = {"/nonexistent/helper"}}));
}

// A helper that ignores both the end of its input and SIGTERM: the bridge's end waits a
// while for it, then kills it, and returns.
TEST(NativeBridgeTest, AHelperThatWillNotEndIsKilled) {
    // It answers one call once it ignores SIGTERM, so the end comes when it does.
    auto bridge = NativeBridge::Create(
        {.simulatorProfile = {},
         .helperCommand = {"/bin/sh", "-c", R"(trap '' TERM; read call; echo '{"re":1,"value":true}'; exec sleep 600)"}});
    ASSERT_TRUE(bridge) << bridge.error();
    ASSERT_TRUE((*bridge)->HasClass("com.example.Sdk"));
    bridge->reset();
}

TEST(NativeBridgeTest, BadProfilesAreRefusedNamingTheField) {
    struct Case {
        const char* name;
        const char* profile;
        const char* error;
    };
    // Errors are matched by fragment. Where a field is at fault the text gives its path, array
    // index included, such as apis.a.callbacks[0].delay for a delay of -1 or 100001. In the info
    // case deviceInfo already answers getDeviceInfo, so an api entry of that name would be a
    // second answer.
    const Case cases[] = {
        {"not JSON", "{", "not JSON"},
        {"not an object", "[]", "profile: not an object"},
        {"unknown key", R"({"apiz":{}})", "profile.apiz: unknown key"},
        {"class name type", R"({"className":1})", "className: not a text"},
        {"api entry type", R"({"apis":{"a":1}})", "apis.a: not an object"},
        {"unknown api key", R"({"apis":{"a":{"retrun":""}}})", "apis.a.retrun: unknown key"},
        {"return type", R"({"apis":{"a":{"return":5}}})", "apis.a.return"},
        {"negative delay", R"({"apis":{"a":{"callbacks":[{"delay":-1}]}}})", "apis.a.callbacks[0].delay"},
        {"huge delay", R"({"apis":{"a":{"callbacks":[{"delay":100001}]}}})", "apis.a.callbacks[0].delay"},
        {"data type", R"({"apis":{"a":{"callbacks":[{"data":1}]}}})", "apis.a.callbacks[0].data"},
        {"code type", R"({"apis":{"a":{"callbacks":[{"code":"1"}]}}})", "apis.a.callbacks[0].code"},
        {"info twice", R"({"apis":{"getDeviceInfo":{}},"deviceInfo":{}})", "deviceInfo: answers getDeviceInfo"},
        {"activity names", R"({"activityMethods":[1]})", "activityMethods"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto simulator = NativeSimulator::FromProfile(c.profile);
        ASSERT_FALSE(simulator);
        EXPECT_NE(simulator.error().find(c.error), std::string::npos) << simulator.error();
    }
}

}  // namespace
}  // namespace moon
