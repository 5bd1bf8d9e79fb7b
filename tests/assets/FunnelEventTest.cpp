// Funnel events through the asset manager's form post to a collector on 127.0.0.1: the
// form's 21 fields in order, its signature, and nothing at all outside the PC-platform
// flavour.

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/ResourceManager.h"
#include "common/BuildConfig.h"
#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Paths.h"
#include "engine/WebRequest.h"
#include "support/StepUntilDone.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"
#include "telemetry/NewerEventMgr.h"
#include "telemetry/RecordMsg.h"

namespace moon {
namespace {

class FunnelEventTest : public testing::Test {
protected:
    void SetUp() override {
        Paths::SetPersistentDataPath(data.str());
        collector.server.Post("/event_log", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            bodies.push_back(request.body);
            response.set_content("ok", "text/plain");
        });
        collector.Start();
        // A deployment's funnel endpoint and its scrambled collection address; the
        // compiled-in configuration names neither.
        package.Write("build-config.json", R"({"telemetry": {"funnelEvents": {"endpoint": ")" + collector.Url("") +
                                               R"(", "scrambledHost": "iuuq;..gtoodm/lnnogs`ld/dy`lqmd.bnmmdbu"}}})");
        ASSERT_TRUE(BuildConfig::LoadOverrideBeside(package.path() / "package.zip"));
        NewerEventMgr::Init();
        NewerEventMgr::Post = [](const std::string& url, const NewerEventMgr::Form& form) {
            ResourceManager::Instance()->FormPost(url, form, nullptr);
        };
    }
    void TearDown() override {
        NewerEventMgr::Reset();
        BuildConfig::Reset();
        FirstUtil::Reset();
        FirstResource::Reset();
        RecordMsg::Reset();
        ResourceManager::Reset();
    }

    // Returns a copy made under the lock, so callers can index it without holding the mutex.
    std::vector<std::string> Bodies() {
        std::lock_guard lock(mutex);
        return bodies;
    }

    test::TempDir data, package;
    test::TestHttpServer collector;
    std::mutex mutex;
    std::vector<std::string> bodies;
    ScopedManualClock clock;
    Engine engine;
};

TEST_F(FunnelEventTest, AnEventIsOneSignedFormOfTwentyOneFields) {
    FirstUtil::IsPCQQ = true;
    // SetUp ran Init before the flag was set, so it runs again here; without the flag host stays
    // empty and Send posts nothing, as the next test shows.
    NewerEventMgr::Init();
    NewerEventMgr::channel = "qq";
    NewerEventMgr::Send(NewerEventId::InitLua);
    ASSERT_TRUE(test::StepUntil(engine, [&] { return !Bodies().empty(); }));
    // The stamp is taken after the stepping, so it matches only while the clock still reads the
    // second in which the form was built.
    std::string time = std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(Clock::Current().Now().time_since_epoch()).count());
    // The signature is the MD5 of time, version and key joined without separators, in upper case;
    // MD5Str answers in lower case, hence the loop.
    std::string flag = NewerEventMgr::MD5Str(time + "1.0" + NewerEventMgr::key);
    for (char& c : flag) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Comparing the whole encoded body pins the order and the empty fields too: leaving out a
    // blank one such as mno fails the test.
    std::string expected = WebRequest::FormBody({{"game", "vmok"}, {"platform", "mix_qq"}, {"server", "0"},
                                                 {"time", time}, {"happend_time", time}, {"version", "1.0"},
                                                 {"flag", flag}, {"channel", "qq"}, {"device", ""}, {"role_id", "0"},
                                                 {"account_name", ""}, {"user_ip", ""}, {"event_id", "103"},
                                                 {"did", ""}, {"game_version", ""}, {"os", ""}, {"os_version", ""},
                                                 {"device_name", ""}, {"screen", ""}, {"mno", ""}, {"nm", ""}});
    EXPECT_EQ(Bodies()[0], expected);
    EXPECT_EQ(NewerEventMgr::host, "http://funnel.moonframe.example/collect") << "decoded from the build's scrambled form";
}

TEST_F(FunnelEventTest, WithoutAConfiguredEndpointNothingIsSent) {
    BuildConfig::Reset();
    int posts = 0;
    NewerEventMgr::Post = [&posts](const std::string&, const NewerEventMgr::Form&) { ++posts; };
    FirstUtil::IsPCQQ = true;
    NewerEventMgr::Init();
    NewerEventMgr::Send(NewerEventId::InitLua);
    for (int i = 0; i < 20; ++i) engine.Step(0.01);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(NewerEventMgr::host, "");
}

TEST_F(FunnelEventTest, OtherFlavoursSendNothing) {
    NewerEventMgr::Send(NewerEventId::StartGame);
    // There is no arrival to wait for when nothing should come, so a fixed 20 steps of 0.01 give a
    // wrongly queued post time to go out.
    for (int i = 0; i < 20; ++i) engine.Step(0.01);
    EXPECT_TRUE(Bodies().empty());
    EXPECT_EQ(NewerEventMgr::host, "");
}

TEST(FunnelEventDigestTest, TheDigestsAsTheFormAndTheScriptsUseThem) {
    EXPECT_EQ(NewerEventMgr::MD5Str("abc"), "900150983cd24fb0d6963f7d28e17f72");
    auto digest = NewerEventMgr::MD5Hash(ToBytes("abc"));
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->size(), 16u);
    auto refused = NewerEventMgr::MD5Hash({});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "data");
}

}  // namespace
}  // namespace moon
