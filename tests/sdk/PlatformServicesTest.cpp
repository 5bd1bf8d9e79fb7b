// The SDK's typed services as the native side receives them: the entity each event log,
// telemetry log and toast sends (read back from the simulator's call log), the records'
// JSON both ways, the share factory, the raw platform id and the raw result codes.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/NativeBridge.h"
#include "sdk/core/OauthInfo.h"
#include "sdk/core/ShareFactory.h"
#include "sdk/core/TencentLocation.h"
#include "sdk/platform/FLog.h"
#include "sdk/platform/KXSDK.h"
#include "sdk/platform/KXUtil.h"
#include "sdk/platform/SpecialApiUtil.h"
#include "sdk/platform/TLog.h"
#include "SdkTestSupport.h"

namespace moon {
namespace {

using Json = nlohmann::json;

// Just "tlog" has an answer; the other names are supported but stay silent. kxpid and kxpidraw
// differ so that a test can tell which of the two is compared.
constexpr const char* PROFILE = R"({
    "apis": {
        "tlog": {"callbacks": [{"code": 1, "msg": "logged", "data": {"n": "7"}}]},
        "tlogSetDebug": {}, "toast": {}, "logLoginFinish": {}, "logSelectServer": {}, "logCreateRole": {},
        "logEnterGame": {}, "logRoleLevel": {}, "hw_api_logEventLog": {}
    },
    "platformInfo": {"kxpid": "2001", "kxpidraw": "2001-raw"}
})";

// SpecialApiUtil keeps the raw platform id between calls, so it is cleared with the facade and the
// bridge before and after each test; otherwise an id read under one test's profile could answer in
// the next.
class PlatformServicesTest : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        KXSDK::Reset();
        SpecialApiUtil::Reset();
        NativeBridge::Install(nullptr);
    }
    // A new native side: the SDK facade starts over with it.
    static void UseProfile(std::string_view profile) {
        // SpecialApiUtil is left alone here, which lets the raw id test show that a lookup that
        // found nothing is repeated once a profile is installed.
        KXSDK::Reset();
        auto bridge = NativeBridge::CreateSimulator(profile);
        ASSERT_TRUE(bridge) << bridge.error();
        NativeBridge::Install(std::move(*bridge));
    }
    // The API name and the parameter object of the last "invoke", without its callback id.
    static std::pair<std::string, Json> LastInvoke() {
        const auto& calls = NativeBridge::Current().calls();
        // Searched from the end, because registering the receiver and queries such as isSupport
        // log entries of their own.
        for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
            if (call->method != "invoke") continue;
            // With exceptions turned off a bad text gives a discarded value, and the is_object
            // check keeps erase, which throws on such a value, away from it. The id differs from
            // call to call, so it has to go before comparing.
            Json param = Json::parse(call->args[1], nullptr, false);
            if (param.is_object()) param.erase("_id_");
            return {call->args[0], param};
        }
        // No "invoke" was logged: an empty name and a null parameter.
        return {};
    }

    Engine engine;
};

TEST_F(PlatformServicesTest, EachLogSendsItsEntity) {
    UseProfile(PROFILE);
    struct Case {
        std::function<void()> send;
        const char* api;
        const char* param;
    };
    // An absent text is treated in two ways: logCreateRole leaves its key out, while toast and
    // tlog send an empty string. Numbers and flags travel as text, so 42 is "42" and true is
    // "True".
    const Case cases[] = {
        {[] { FLog::logLoginFinish("u1"); }, "logLoginFinish", R"({"uid":"u1"})"},
        {[] { FLog::logSelectServer("12", "bob", "s2"); }, "logSelectServer",
         R"({"roleLevel":"12","name":"bob","serverId":"s2"})"},
        // A role at level "0"; the server name left as none is not written.
        {[] { FLog::logCreateRole("r1", "勇者", "s1", std::nullopt); }, "logCreateRole",
         R"({"roleId":"r1","roleName":"勇者","roleLevel":"0","serverId":"s1"})"},
        {[] { FLog::logEnterGame("r1", "勇者", "3", "s1", "东海"); }, "logEnterGame",
         R"({"roleId":"r1","roleName":"勇者","roleLevel":"3","serverId":"s1","serverName":"东海"})"},
        {[] { FLog::logRoleLevel("4", "s1"); }, "logRoleLevel", R"({"roleLevel":"4","serverId":"s1"})"},
        {[] { FLog::logEventLog("tutorial"); }, "hw_api_logEventLog", R"({"hw_param_logEventName":"tutorial"})"},
        {[] { TLog::SetDebug(true); }, "tlogSetDebug", R"({"debug":"True"})"},
        {[] { TLog::SetDebug(false); }, "tlogSetDebug", R"({"debug":"False"})"},
        {[] { TLog::SendLog(42); }, "tlog", R"({"code":"42","value":""})"},
        {[] { KXUtil::Toast(std::nullopt); }, "toast", R"({"content":""})"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.api);
        test.send();
        // A send that logged nothing would leave the previous case's call last; neighbouring cases
        // differ in name or parameter, so that would fail.
        auto [api, param] = LastInvoke();
        EXPECT_EQ(api, test.api);
        EXPECT_EQ(param, Json::parse(test.param));
    }
}

TEST_F(PlatformServicesTest, ATelemetryLogPassesItsAnswerOn) {
    UseProfile(PROFILE);
    std::vector<std::string> answers;
    TLog::SendLog(7, "entered", [&](std::int32_t code, const KXText& msg, const KXText& data) {
        // Flattens an answer to "code msg data" with "-" for an absent part, so one comparison
        // checks all three.
        answers.push_back(std::to_string(code) + " " + msg.value_or("-") + " " + data.value_or("-"));
    });
    EXPECT_EQ(LastInvoke().second, Json::parse(R"({"code":"7","value":"entered"})"));
    // One answer is due; the spare steps would show a second delivery as an extra entry.
    for (int i = 0; i < 3; ++i) engine.Step(0.02);
    EXPECT_EQ(answers, std::vector<std::string>{R"(1 logged {"n":"7"})"});
}

TEST_F(PlatformServicesTest, RecordsReadAndWriteTheirJson) {
    OauthInfo login(KXTextView(R"({"code":1,"msg":"ok","content":{"uid":"u1","name":"旅人"}})"));
    ASSERT_TRUE(login.content);
    EXPECT_EQ(login.content->name, "旅人");
    EXPECT_TRUE(login.isOauthSucc());
    // Each of these lacks one condition for success: a uid that is not empty, a content at all,
    // and code 1.
    for (const char* failed : {R"({"code":1,"content":{"uid":""}})", R"({"code":1})",
                               R"({"code":-2,"content":{"uid":"u1"}})"}) {
        EXPECT_FALSE(OauthInfo(KXTextView(failed)).isOauthSucc()) << failed;
    }
    // A text that is no object is the result, and the properties stay none.
    OauthInfo plain(KXTextView("cancelled"));
    EXPECT_EQ(plain.getReslut(), "cancelled");
    EXPECT_FALSE(plain.content);

    auto share = ShareFactory::createImageWithText("/tmp/shot.png", "看我的村庄");
    // Compared as parsed JSON, so key order is free; the link below is compared as text, which
    // also fixes the order and shows that the none argument is not written.
    EXPECT_EQ(Json::parse(share->toJson()),
              Json::parse(R"({"shareType":"imageWithText","imagePath":"/tmp/shot.png","desc":"看我的村庄"})"));
    EXPECT_EQ(ShareFactory::createLink("t", "d", "http://l", std::nullopt)->toJson(),
              R"({"shareType":"link","title":"t","desc":"d","link":"http://l"})");

    // The second place has no distance, and writing the record back must not add one; the latitude
    // stays a text.
    const char* fix = R"({"latitude":"31.2","city":"上海","poiList":[{"name":"外滩","distance":"120"},{"name":"豫园"}]})";
    TencentLocationData location(KXTextView{fix});
    ASSERT_TRUE(location.poiList);
    ASSERT_EQ(location.poiList->size(), 2u);
    EXPECT_EQ((*location.poiList)[0]->distance, "120");
    EXPECT_EQ(Json::parse(location.toJson()), Json::parse(fix));
}

TEST_F(PlatformServicesTest, TheRawPlatformIdIsAskedOnceAndAgainWhileMissing) {
    // No native side: no raw id, which only a missing id matches.
    EXPECT_TRUE(SpecialApiUtil::IsKXPidRaw(std::nullopt));
    EXPECT_FALSE(SpecialApiUtil::IsKXPidRaw("2001-raw"));
    UseProfile(PROFILE);
    EXPECT_TRUE(SpecialApiUtil::IsKXPidRaw("2001-raw"));
    EXPECT_FALSE(SpecialApiUtil::IsKXPidRaw("2001"));
    const auto asked = NativeBridge::Current().calls().size();
    EXPECT_TRUE(SpecialApiUtil::IsKXPidRaw("2001-raw"));
    EXPECT_EQ(NativeBridge::Current().calls().size(), asked) << "kept, not asked again";

    // 1, -1 and -2 turn into 0, 1 and 2, while 7 passes through unchanged.
    const std::pair<int, int> codes[] = {{1, 0}, {-1, 1}, {-2, 2}, {7, 7}};
    for (auto [code, raw] : codes) EXPECT_EQ(SpecialApiUtil::GetRawSpecialCode(code), raw) << code;
}

}  // namespace
}  // namespace moon
