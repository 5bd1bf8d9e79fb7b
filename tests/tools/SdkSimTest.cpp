// The sdk-sim command: profile validation, and "serve" behind the engine's external
// bridge, which must answer exactly as the in-process simulator does.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Component.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/NativeBridge.h"
#include "engine/SceneObject.h"
#include "support/TempDir.h"

namespace moon {
namespace {

// Keeps the texts sent to its OnCallbackKX receiver in order of arrival, so a test can check both
// what came and after which step.
class Inbox : public Component {
public:
    std::vector<std::string> received;

protected:
    void OnAttach() override {
        NativeBridge::AddReceiver(*this, "OnCallbackKX", [this](const std::string& text) { received.push_back(text); });
    }
};

int RunSdkSim(const std::string& arguments) {
    // The shell splits this line, so a path in the arguments must hold no spaces or shell
    // characters.
    std::string command = std::string(MOON_SDK_SIM_EXE) + " " + arguments + " >/dev/null 2>&1";
    // system() returns a wait status, not the exit code: on Linux an exit with 1 arrives as 256,
    // which WEXITSTATUS turns back into 1.
    return WEXITSTATUS(std::system(command.c_str()));
}

TEST(SdkSimTest, ValidateAcceptsTheDemoProfileAndRefusesABadOne) {
    EXPECT_EQ(RunSdkSim("validate " MOON_DEMO_SDK_PROFILE), 0);
    test::TempDir dir;
    dir.Write("bad.json", R"({"apis":{"a":{"callbacks":[{"delay":"soon"}]}}})");
    EXPECT_EQ(RunSdkSim("validate " + (dir.path() / "bad.json").string()), 1);
    EXPECT_EQ(RunSdkSim("validate " + (dir.path() / "missing.json").string()), 1);
    EXPECT_EQ(RunSdkSim("frobnicate x"), 2);
}

TEST(SdkSimTest, TheExternalBridgeAnswersLikeTheInProcessSimulator) {
    Engine engine;
    // This object name and the receiver name in Inbox are the pair passed to setCallbackDefault
    // below; they must stay in step.
    auto* inbox = SceneObject::Create("KXBackObj:test").AddComponent<Inbox>();
    auto external = NativeBridge::CreateExternal({MOON_SDK_SIM_EXE, "serve", MOON_DEMO_SDK_PROFILE});
    ASSERT_TRUE(external) << external.error();
    NativeBridge& bridge = **external;

    EXPECT_TRUE(bridge.HasClass("any.Class"));
    auto target = bridge.CallStatic("any.Class", "setCallbackDefault", {"OnCallbackKX", "KXBackObj:test"});
    ASSERT_TRUE(target) << target.error();
    EXPECT_EQ(*target, NativeValue(true));
    EXPECT_EQ(*bridge.CallStatic("any.Class", "isSupport", {"release"}), NativeValue(true));
    EXPECT_EQ(*bridge.CallStatic("any.Class", "isSupport", {"nothing"}), NativeValue(false));
    auto device = bridge.CallStatic("any.Class", "invoke", {"getDeviceInfo", "{}"});
    ASSERT_TRUE(device && std::holds_alternative<std::string>(*device));
    EXPECT_NE(std::get<std::string>(*device).find(R"("deviceId":"sdk-sim-0001")"), std::string::npos);
    EXPECT_FALSE(bridge.CallStatic("any.Class", "reboot", {}));
    EXPECT_TRUE(bridge.CallActivity("CallAndroidFunc", {"p"}));
    EXPECT_FALSE(bridge.CallActivity("Vibrate", {}));

    // setCallbackInitState answers one frame later than the next one (its delay is 1).
    ASSERT_TRUE(bridge.CallStatic("any.Class", "invoke", {"setCallbackInitState", R"({"_id_":"9_1000009"})"}));
    engine.Step(0.02);
    EXPECT_TRUE(inbox->received.empty());
    engine.Step(0.02);
    ASSERT_EQ(inbox->received.size(), 1u);
    // The whole text is compared, so key order and spacing count too, and _id_ must come back as
    // the request sent it.
    EXPECT_EQ(
        inbox->received[0],
        R"({"_id_":"9_1000009","_api_":"setCallbackInitState","code":1,"msg":"init ok","data":{"sdk":"sdk-sim"}})");
    // Six CallStatic and two CallActivity calls make eight: failed ones such as reboot count,
    // HasClass does not.
    EXPECT_EQ(bridge.calls().size(), 8u);
}

TEST(SdkSimTest, AHelperThatEndsFailsEveryCallAfterward) {
    std::vector<ConsoleLine> lines;
    ScopedConsoleSubscription capture([&](const ConsoleLine& line) { lines.push_back(line); });
    // /bin/true exits at once without answering; creation is still expected to succeed, and the
    // failure shows in the calls that follow.
    auto external = NativeBridge::CreateExternal({"/bin/true"});
    ASSERT_TRUE(external);
    EXPECT_FALSE((*external)->HasClass("x"));
    auto answer = (*external)->CallStatic("x", "isSupport", {"a"});
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().find("ended"), std::string::npos);
    EXPECT_FALSE((*external)->CallActivity("m", {}));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].kind, ConsoleKind::Error);
}

TEST(SdkSimTest, AHelperThatWritesGarbageIsSkippedLineByLine) {
    std::vector<ConsoleLine> lines;
    ScopedConsoleSubscription capture([&](const ConsoleLine& line) { lines.push_back(line); });
    // Answers its first request with a bad line, a bad message, then the answer.
    auto external = NativeBridge::CreateExternal(
        {"/bin/sh", "-c",
         R"(read line; printf 'not json\n{"message":{"object":1}}\n{"re":7}\n{"re":1,"value":"ok"}\n'; cat >/dev/null)"});
    ASSERT_TRUE(external);
    // The script reads one line before it writes, so this call must get past three unusable lines
    // to the answer whose "re" is 1. cat then keeps the helper alive until its input closes.
    auto answer = (*external)->CallStatic("x", "invoke", {"a", "{}"});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, NativeValue(std::string("ok")));
    // One console line is expected for each skipped line; the third is an answer to request 7,
    // which was never made.
    EXPECT_EQ(lines.size(), 3u);
}

}  // namespace
}  // namespace moon
