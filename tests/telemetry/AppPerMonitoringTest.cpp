#include "telemetry/AppPerMonitoring.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "TelemetryTest.h"
#include "telemetry/MsgType.h"
#include "telemetry/RecordType.h"

namespace moon {
namespace {

class AppPerMonitoringTest : public test::TelemetryTest {
protected:
    // What the launcher-phase reporter knows about the device in these tests.
    static void DescribeDevice() {
        FirstRecordMsg::did = "did-1";
        FirstRecordMsg::device = "android";
        FirstRecordMsg::device_name = "Pixel 7";
        FirstRecordMsg::game_version = "1.0.3";
        FirstRecordMsg::os = "Android";
        FirstRecordMsg::os_version = "13";
        FirstRecordMsg::Mno = "中国移动";
        FirstRecordMsg::Nm = "WIFI";
        FirstRecordMsg::channel = "1001";
    }
};

TEST_F(AppPerMonitoringTest, OnePostPerReportWithTheBodyExactlyAsTheServiceReadsIt) {
    DescribeDevice();
    FirstRecordMsg::Record_Url = collector.Url(DEFAULT_ID);
    // The text holds "&", "=" and a line break, and the expected body has them unescaped, even
    // though the content type is the form-encoded one.
    FirstRecordMsg::Error("a&b=c\n第二行", MsgType::UpdateFail);
    ASSERT_TRUE(StepUntil([] { return FirstRecordMsg::postsCompleted() == 1; }));
    AppPerMonitoring::WaitForPosts();

    auto posts = collector.posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].target, "/api/apm/5d0c8e2f71a94b36e");
    EXPECT_EQ(posts[0].contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(posts[0].body,
              "&server_id=0&uid=0&log_time=1767225600&code=1007&code_msg=a&b=c\n第二行&did=did-1&device=android"
              "&device_name=Pixel 7&game_version=1.0.3&os=Android&os_version=13&Mno=中国移动&Nm=WIFI&channel=1001&geo=");
    // Read again after WaitForPosts, so a second completion that arrived late would fail the test.
    EXPECT_EQ(FirstRecordMsg::postsCompleted(), 1u);
    EXPECT_FALSE(FirstRecordMsg::isSending());
    EXPECT_EQ(FirstRecordMsg::queuedCount(), 0u);
}

TEST_F(AppPerMonitoringTest, LargeBodiesGoWithoutWaitingForAContinue) {
    FirstRecordMsg::Record_Url = collector.Url(DEFAULT_ID);
    // 1536 * 1024 is 1,572,864 bytes, past the 1,048,576 of 1 MiB, so the body is large enough for
    // the header to appear unless the sender suppresses it.
    const std::string text(1536 * 1024, 'x');  // libcurl asks "Expect: 100-continue" above 1 MiB
    FirstRecordMsg::Error(text, MsgType::EnterGameLog);
    ASSERT_TRUE(StepUntil([] { return FirstRecordMsg::postsCompleted() == 1; }));
    auto posts = collector.posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].expect, "");
    EXPECT_NE(posts[0].body.find("&code_msg=" + text + "&did="), std::string::npos);
}

TEST_F(AppPerMonitoringTest, EveryReportOfTheProcessCarriesTheTimeOfTheFirst) {
    RecordMsg::Record_Url = collector.Url(DEFAULT_ID);
    RecordMsg::suid = "10086";
    RecordMsg::selectServerId = 12;
    RecordMsg::roleName = "勇者";
    RecordMsg::longRoleId = "123456789012";
    // The message sent is role name, role id and text joined by ":::". With both role fields
    // empty, as in other tests, the text follows "::::::" directly.
    RecordMsg::Error(RecordType::AssetNotExist, "ui/panel.ab");
    ASSERT_TRUE(StepUntil([] { return RecordMsg::postsCompleted() == 1; }));
    // The clock moves on by 60 seconds, yet the second body still carries 1767225600 and not
    // 1767225660.
    clock->Advance(std::chrono::minutes(1));
    RecordMsg::Error(RecordType::LoadLocalFileFail, "b=1&c=2");
    ASSERT_TRUE(StepUntil([] { return RecordMsg::postsCompleted() == 2; }));

    EXPECT_EQ(collector.bodies(),
              (std::vector<std::string>{
                  "&server_id=12&uid=10086&log_time=1767225600&code=3001&code_msg=勇者:::123456789012:::ui/panel.ab"
                  "&did=&device=&device_name=&game_version=&os=&os_version=&Mno=&Nm=&channel=&geo=",
                  "&server_id=12&uid=10086&log_time=1767225600&code=3002&code_msg=勇者:::123456789012:::b=1&c=2"
                  "&did=&device=&device_name=&game_version=&os=&os_version=&Mno=&Nm=&channel=&geo=",
              }));
    EXPECT_EQ(AppPerMonitoring::Inst().log_time, NEW_YEAR);
}

TEST_F(AppPerMonitoringTest, ErrorStatusRefusalAndTimeOutEndThePostWithItsCompletion) {
    test::TestHttpServer closed;
    // The port is taken from a server that really held it, which makes a refused connection likely
    // without a fixed port number.
    int closedPort = closed.Start();
    closed.Stop();  // nothing listens there any more
    struct Case {
        const char* name;
        std::string url;
        int status;
        bool slow;
        // Requests the case adds at the collector. The refused one adds none, so the running total
        // goes 1, 1, 2.
        std::size_t posts;
        const char* statusName;
    } cases[] = {
        {"error status", collector.Url(DEFAULT_ID), 500, false, 1, "ProtocolError"},
        {"refused", "http://127.0.0.1:" + std::to_string(closedPort) + "/api/apm/x", 200, false, 0, "ConnectFailure"},
        {"slow", collector.Url(DEFAULT_ID), 200, true, 1, "Timeout"},
    };
    // Applies to the whole table, but only the held answer of the last case is meant to outlast
    // it.
    AppPerMonitoring::Inst().timeout = 200;
    std::uint64_t completed = 0;
    std::size_t posted = 0;
    for (auto& c : cases) {
        collector.AnswerStatus(c.status);
        // Holding starts before the report and ends after its completion, so the slow case
        // completes while its answer is still held back.
        if (c.slow) collector.Hold();
        RecordMsg::Record_Url = c.url;
        RecordMsg::Error(RecordType::DownNetResFail, c.name);
        ASSERT_TRUE(StepUntil([&] { return RecordMsg::postsCompleted() == completed + 1; })) << c.name;
        collector.Release();
        AppPerMonitoring::WaitForPosts();
        ++completed;
        posted += c.posts;
        // The collector keeps the posts of earlier cases, so the count is compared with the
        // running total and not with this case's own number.
        EXPECT_EQ(collector.posts().size(), posted) << c.name << ": one request, never retried";
        EXPECT_EQ(RecordMsg::postsCompleted(), completed) << c.name;
        EXPECT_TRUE(HasLine(ConsoleKind::Exception, std::string("status:'") + c.statusName + "'")) << c.name;
    }
}

// The collection host's name fails; the name service on 127.0.0.1 answers with the
// loopback address, and the proxy listens there on the configured port, forwarding to
// the collector.
class NameResolutionTest : public AppPerMonitoringTest {
protected:
    // The base fixture is set up first, because the collector's port and URL are used below. Both
    // servers get their handlers before they start.
    void SetUp() override {
        AppPerMonitoringTest::SetUp();
        names.server.Get("/d", [this](const httplib::Request& req, httplib::Response& res) {
            // The handler runs on a server thread while the test changes the answer and reads the
            // queries, so both sides take the mutex.
            std::lock_guard lock(mutex);
            queries.push_back(req.get_param_value("dn"));
            res.status = nameStatus;
            res.set_content(answer, "text/plain");
        });
        // Each connection closes after one request instead of staying open for another.
        names.server.set_keep_alive_max_count(1);
        names.Start();
        // A client sends a proxy the absolute URL as the target, so the pattern accepts any
        // target.
        proxy.server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // The lock covers only the record of the target and is released before the
                // forward, which waits on the collector.
                std::lock_guard lock(mutex);
                proxied.push_back(req.target);
            }
            httplib::Client origin("127.0.0.1", collector.port());
            auto path = req.target.substr(req.target.find("/api/"));
            auto reply = origin.Post(path, req.body, req.get_header_value("Content-Type"));
            // The collector's status goes back unchanged; 502 is used when the forward got no
            // reply at all.
            res.status = reply ? reply->status : 502;
        });
        proxy.server.set_keep_alive_max_count(1);
        proxy.Start();
        // The port is known only after Start, so the override is built here. With port 40000 the
        // text reads {"telemetry": {"proxyPort": 40000}}.
        OverrideConfig(R"({"telemetry": {"proxyPort": )" + std::to_string(proxy.port()) + "}}");
        // With no address given, DOWN_HOST fails to resolve, which is what starts the fallback in
        // these tests.
        WebRequest::SetResolveOverride(DOWN_HOST, std::nullopt);
        FirstUtil::apmHost = DOWN_HOST;
        FirstUtil::apmDnsIp = names.Url("/");
        RecordMsg::Record_Url = collector.Url(DEFAULT_ID, DOWN_HOST);
    }

    static constexpr const char* DOWN_HOST = "apm.down.moonframe.test";
    test::TestHttpServer names;
    test::TestHttpServer proxy;
    std::mutex mutex;
    std::string answer = "127.0.0.1;600";
    int nameStatus = 200;
    std::vector<std::string> queries;
    std::vector<std::string> proxied;
};

// The first post fails on the name. The reporter then asks the name service for the host, sends
// the same report through the proxy at the returned address, and follows it with a report of code
// 7001 that names the address, the status and the message of the failure.
TEST_F(NameResolutionTest, TheReportGoesAgainThroughTheProxyFollowedByTheFailureReport) {
    RecordMsg::suid = "7";
    RecordMsg::Error(RecordType::DownNetResFail, "fetch failed");
    ASSERT_TRUE(StepUntil([] { return RecordMsg::postsCompleted() == 1; }));
    AppPerMonitoring::WaitForPosts();

    const std::string tail = "&did=&device=&device_name=&game_version=&os=&os_version=&Mno=&Nm=&channel=&geo=";
    EXPECT_EQ(collector.bodies(),
              (std::vector<std::string>{
                  "&server_id=0&uid=7&log_time=1767225600&code=3006&code_msg=::::::fetch failed" + tail,
                  "&server_id=0&uid=7&log_time=1767225600&code=7001&code_msg=ip:'127.0.0.1',"
                  "status:'NameResolutionFailure',msg:'Could not resolve host: apm.down.moonframe.test'" + tail,
              }));
    std::lock_guard lock(mutex);
    // One lookup serves both posts.
    EXPECT_EQ(queries, std::vector<std::string>{DOWN_HOST});
    // Both requests reached the proxy with the full record URL as target, still under the name
    // that does not resolve.
    EXPECT_EQ(proxied, std::vector<std::string>(2, RecordMsg::Record_Url));
    // The failed post, its second sending and the failure report count as one completion together.
    EXPECT_EQ(RecordMsg::postsCompleted(), 1u);
    EXPECT_FALSE(RecordMsg::isSending());
}

TEST_F(NameResolutionTest, WithoutAUsableAddressThePostJustEnds) {
    struct Case {
        const char* name;
        std::string apmHost;
        std::string answer;
        int nameStatus;
        // Lookups seen so far, summed over the rows. The first row has no host and asks nothing,
        // and each later row adds one.
        std::size_t queries;
    } cases[] = {
        {"no host to look up", "", "127.0.0.1;600", 200, 0},
        {"empty answer", DOWN_HOST, "", 200, 1},
        {"answer without an address", DOWN_HOST, "localhost;600", 200, 2},
        {"name service error", DOWN_HOST, "127.0.0.1;600", 503, 3},
    };
    std::uint64_t completed = 0;
    for (auto& c : cases) {
        FirstUtil::apmHost = c.apmHost;
        {
            // The lock must end before the report is sent: the name service handler needs the same
            // mutex, and holding it through StepUntil would block the lookup.
            std::lock_guard lock(mutex);
            answer = c.answer;
            nameStatus = c.nameStatus;
        }
        RecordMsg::Error(RecordType::DownNetResFail, c.name);
        ASSERT_TRUE(StepUntil([&] { return RecordMsg::postsCompleted() == completed + 1; })) << c.name;
        AppPerMonitoring::WaitForPosts();
        ++completed;
        std::lock_guard lock(mutex);
        EXPECT_EQ(queries.size(), c.queries) << c.name;
        // Neither server is reached in these rows: without an address there is no second sending
        // and no failure report.
        EXPECT_TRUE(proxied.empty()) << c.name;
        EXPECT_TRUE(collector.posts().empty()) << c.name;
    }
}

// The process ends (std::exit runs the exit handlers) while a post waits on the name
// service: whatever the post's thread goes on to use must still be there.
TEST(AppPerMonitoringExitTest, APostWaitingOnTheNameServiceWhenTheProcessEndsFinishesCleanly) {
    EXPECT_EXIT(
        {
            std::atomic<bool> asked{false};
            test::TestHttpServer names;
            names.server.Get("/d", [&asked](const httplib::Request&, httplib::Response& res) {
                asked = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                res.set_content("127.0.0.1;600", "text/plain");
            });
            names.Start();
            constexpr const char* DOWN_HOST = "apm.down.moonframe.test";
            WebRequest::SetResolveOverride(DOWN_HOST, std::nullopt);
            FirstUtil::apmHost = DOWN_HOST;
            FirstUtil::apmDnsIp = names.Url("/");
            AppPerMonitoring& record = AppPerMonitoring::Inst();
            record.apiUrl = std::string("http://") + DOWN_HOST + "/api/apm/x";
            record.Run(AppPerMonitoring::RECORD_MSG);
            while (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(NameResolutionTest, TheNameServiceAnswerMustHoldAnIpv4AddressBeforeItsFirstSemicolon) {
    struct Case {
        const char* answer;
        const char* address;
    } cases[] = {
        {"127.0.0.1;600", "127.0.0.1"},
        {"203.0.113.7", "203.0.113.7"},
        {"10.1.2.3;600;extra", "10.1.2.3"},
        {"ip=10.0.0.1;600", "ip=10.0.0.1"},  // searched, not anchored: the whole piece is the answer
        {"", "0"},
        {"localhost;600", "0"},
        {"1.2.3;600", "0"},
        {";127.0.0.1", "0"},
    };
    AppPerMonitoring record;
    record.apmDnsIp = names.Url("/");
    for (auto& c : cases) {
        {
            std::lock_guard lock(mutex);
            answer = c.answer;
        }
        EXPECT_EQ(record.DnsRetryGet("apm.example"), c.address) << c.answer;
    }
    // With no name service set the result is "0" as well, and no request goes out: the queries
    // below stay at eight, one for each table row.
    record.apmDnsIp = "";
    EXPECT_EQ(record.DnsRetryGet("apm.example"), "0");
    std::lock_guard lock(mutex);
    EXPECT_EQ(queries, std::vector<std::string>(std::size(cases), "apm.example"));
}

}  // namespace
}  // namespace moon
