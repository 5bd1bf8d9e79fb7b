/*
 * Checks how the invoker pairs a call with its answer by a generated id. A call stores the
 * callback and writes the id into the caller's KXParam; the tests read it back from there, wrap it
 * in an answer text with Message and hand that to onCallbackDefault, and Recorder's vector shows
 * what the callback received. All but one of the tests pass no client, so no native side is set
 * up; that one installs a simulated bridge to count the calls that get through.
 */
#include "sdk/core/KXInvoker.h"

#include <gtest/gtest.h>

#include "engine/Clock.h"
#include "engine/NativeBridge.h"
#include "sdk/platform/KXSDKClient.h"
#include "SdkTestSupport.h"

namespace moon {
namespace {

using test::ConsoleCapture;

struct Answer {
    std::int32_t code;
    KXText msg;
    KXText dataStr;
};

// A callback that records its answers.
KXBack Recorder(std::vector<Answer>& answers) {
    // The vector is held by reference, so it has to be alive whenever the invoker may still fire
    // this callback.
    return [&answers](std::int32_t code, const KXText& msg, const KXText& dataStr) {
        answers.push_back({code, msg, dataStr});
    };
}

// Pastes both parts in unescaped: the id must hold no quotes, and rest must be one or more
// complete JSON members, since a comma is already written before it. Message("5") gives
// {"_id_":"5","code":1}.
std::string Message(const std::string& id, std::string_view rest = R"("code":1)") {
    return R"({"_id_":")" + id + R"(",)" + std::string(rest) + "}";
}

TEST(KXInvokerTest, RegisteringNamesKeepOneCallbackPerName) {
    struct Case {
        const char* name;
        const char* firstApi;
        const char* secondApi;
        KXText keep;  // "_keep_" of the second call's parameters
        std::size_t registrations;
    };
    // The count is what remains after both calls. With the setCallback prefix or a true "_keep_"
    // the second call replaces the first one's registration, ignoring the case of the name; a
    // plain name adds a second one, and so does "_keep_" when the names differ.
    const Case cases[] = {
        {"setcallback prefix", "setCallbackInitState", "setCallbackInitState", std::nullopt, 1},
        {"prefix in any case, name in any case", "SETCALLBACKLogin", "setcallbacklogin", std::nullopt, 1},
        {"plain name", "login", "login", std::nullopt, 2},
        {"keep true", "login", "LOGIN", "true", 1},
        {"keep 1", "login", "login", "1", 1},
        {"keep no", "login", "login", "no", 2},
        {"keep on another name", "share", "login", "true", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KXInvoker invoker(nullptr);
        std::vector<Answer> first, second;
        KXParam p1, p2;
        if (c.keep) p2.put(KXParam::KEY_KEEP, *c.keep);
        invoker.invoke(c.firstApi, &p1, Recorder(first));
        invoker.invoke(c.secondApi, &p2, Recorder(second));
        EXPECT_EQ(invoker.backs().size(), c.registrations);
        ASSERT_TRUE(p2.get(KXParam::KEY_ID));
        EXPECT_TRUE(invoker.backs().contains(*p2.get(KXParam::KEY_ID))) << "the newer one stays";
        EXPECT_NE(p1.get(KXParam::KEY_ID), p2.get(KXParam::KEY_ID));
    }
}

TEST(KXInvokerTest, EachAnswerFiresItsOwnCallbackOnce) {
    KXInvoker invoker(nullptr);
    std::vector<Answer> first, second;
    KXParam p1, p2;
    invoker.invoke("login", &p1, Recorder(first));
    invoker.invoke("login", &p2, Recorder(second));
    std::string id1 = *p1.get(KXParam::KEY_ID), id2 = *p2.get(KXParam::KEY_ID);

    // The second call is answered first, so matching by order or by name would fire the wrong
    // callback.
    invoker.onCallbackDefault(Message(id2, R"("code":-1,"msg":"denied","data":{"why":"x"})"));
    // The answer above ended this registration, so the repeat finds nothing and the size stays 1.
    invoker.onCallbackDefault(Message(id2));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].code, -1);
    EXPECT_EQ(second[0].msg, "denied");
    EXPECT_EQ(second[0].dataStr, R"({"why":"x"})");
    EXPECT_TRUE(first.empty());

    invoker.onCallbackDefault(Message(id1, R"("code":1)"));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].code, 1);
    EXPECT_EQ(first[0].msg, std::nullopt);
    EXPECT_EQ(first[0].dataStr, std::nullopt);
    EXPECT_TRUE(invoker.backs().empty());
}

// Answers are stricter than call parameters: the text "1" counts as true in a call's "_keep_" but
// not here, while "true" passes in upper case too.
TEST(KXInvokerTest, KeepInTheAnswerKeepsTheCallbackOnlyForTrue) {
    struct Case {
        const char* name;
        const char* keep;
        bool kept;
    };
    const Case cases[] = {
        {"json true", R"("_keep_":true)", true},    {"text TRUE", R"("_keep_":"TRUE")", true},
        {"text true", R"("_keep_":"true")", true},  {"text 1", R"("_keep_":"1")", false},
        {"json false", R"("_keep_":false)", false}, {"absent", R"("x":0)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KXInvoker invoker(nullptr);
        std::vector<Answer> answers;
        KXParam param;
        invoker.invoke("login", &param, Recorder(answers));
        std::string id = *param.get(KXParam::KEY_ID);
        invoker.onCallbackDefault(Message(id, c.keep));
        // Carries no "_keep_", so it reaches the callback just when the message before it left the
        // registration in place: 2 answers if kept, 1 if not.
        invoker.onCallbackDefault(Message(id));
        EXPECT_EQ(answers.size(), c.kept ? 2u : 1u);
    }
}

TEST(KXInvokerTest, DataAsPlainTextReachesTheCallbackAsAResultEntity) {
    KXInvoker invoker(nullptr);
    std::vector<Answer> answers;
    KXParam param;
    invoker.invoke("login", &param, Recorder(answers));
    invoker.onCallbackDefault(Message(*param.get(KXParam::KEY_ID), R"("code":1,"data":"plain")"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].dataStr, R"({"_result_":"plain"})");
}

TEST(KXInvokerTest, MessagesWithoutAUsableIdDoNothing) {
    KXInvoker invoker(nullptr);
    std::vector<Answer> answers;
    KXParam param;
    invoker.invoke("login", &param, Recorder(answers));
    invoker.onCallbackDefault(std::nullopt);
    for (std::string text : {"", "not json", R"({"code":1})", R"({"_id_":null,"code":1})", R"(["_id_"])"}) {
        invoker.onCallbackDefault(text);
    }
    // Shaped like a real id, but no registration has it.
    invoker.onCallbackDefault(Message("1_1000000"));
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(invoker.backs().size(), 1u);
}

TEST(KXInvokerTest, ACallbackThatThrowsIsLoggedAndTheInvokerGoesOn) {
    ConsoleCapture console;
    KXInvoker invoker(nullptr);
    KXParam param;
    invoker.invoke("login", &param,
                   [](std::int32_t, const KXText&, const KXText&) { throw std::runtime_error("script error"); });
    // The exception must not leave this call, and the registration ends even though its callback
    // threw.
    invoker.onCallbackDefault(Message(*param.get(KXParam::KEY_ID)));
    EXPECT_TRUE(console.Has(ConsoleKind::Exception, "script error"));
    EXPECT_TRUE(invoker.backs().empty());
}

TEST(KXInvokerTest, WithoutAClientNothingIsSentButCallbacksRegister) {
    KXInvoker invoker(nullptr);
    std::vector<Answer> answers;
    EXPECT_EQ(invoker.invoke("login", nullptr, Recorder(answers)), std::nullopt);
    EXPECT_EQ(invoker.backs().size(), 1u);
    EXPECT_EQ(invoker.invoke("", nullptr, Recorder(answers)), std::nullopt);
    EXPECT_EQ(invoker.invoke(std::nullopt, nullptr, Recorder(answers)), std::nullopt);
    EXPECT_EQ(invoker.backs().size(), 1u) << "an empty name registers nothing";
    EXPECT_FALSE(invoker.isSupport("login"));
    EXPECT_FALSE(invoker.setCallbackDefault("OnCallbackKX", "obj"));
}

TEST(KXInvokerTest, EmptyNamesNeverReachTheNativeSide) {
    auto bridge = NativeBridge::CreateSimulator(R"({"apis":{"login":{}}})");
    ASSERT_TRUE(bridge);
    NativeBridge::Install(std::move(*bridge));
    KXInvoker invoker(std::make_unique<KXSDKClient>());
    EXPECT_FALSE(invoker.isSupport(""));
    EXPECT_FALSE(invoker.isSupport(std::nullopt));
    EXPECT_FALSE(invoker.setCallbackDefault("", "obj"));
    EXPECT_FALSE(invoker.setCallbackDefault("OnCallbackKX", ""));
    EXPECT_EQ(invoker.invoke("", nullptr, nullptr), std::nullopt);
    // Five calls with an empty or missing argument have left no trace; the valid one below adds
    // exactly one entry, which shows that the log does record.
    EXPECT_TRUE(NativeBridge::Current().calls().empty());
    EXPECT_TRUE(invoker.isSupport("login"));
    EXPECT_EQ(NativeBridge::Current().calls().size(), 1u);
    NativeBridge::Install(nullptr);
}

TEST(KXInvokerTest, CallbackIdsAreLocalTicksAndSevenDigitsFromTheSeededGenerator) {
    ScopedManualClock clock;  // 2026-01-01 12:00:00 local
    KXInvoker a(nullptr), b(nullptr);
    std::string id = a.CreateCallbackId();
    // The ticks count 100 ns steps from the start of year 1: 739616 days of 864000000000 plus
    // 432000000000 for noon give 639028656000000000. These 18 digits and the underscore fill
    // indexes 0 to 18, so the seven digits start at 19.
    ASSERT_EQ(id.size(), std::string("639028656000000000_").size() + 7) << id;
    EXPECT_EQ(id.substr(0, 19), "639028656000000000_");
    EXPECT_EQ(id[19], '1');
    EXPECT_EQ(id, b.CreateCallbackId()) << "the same clock seeds the same sequence";
    // One microsecond is ten ticks, so the number now ends in 10.
    clock->Advance(std::chrono::microseconds(1));
    EXPECT_EQ(a.CreateCallbackId().substr(0, 19), "639028656000000010_");
}

}  // namespace
}  // namespace moon
