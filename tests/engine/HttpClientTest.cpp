/*
 * Sends requests through the static HTTP client to servers on this machine and checks the result
 * kind, status, body and error text of the replies. The handlers run on the server's own threads,
 * so what they record is shared with the test under one mutex. Test host names are resolved
 * through overrides, which keeps the outcomes independent of real DNS; these are global and are
 * cleared after each test.
 */
#include "engine/HttpClient.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "support/TestHttpServer.h"

namespace moon {
namespace {

class HttpClientTest : public testing::Test {
protected:
    void SetUp() override {
        http.server.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            lastBody = req.body;
            lastContentType = req.get_header_value("Content-Type");
            res.set_content("posted", "text/plain");
        });
        http.server.Get("/text", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("version=1.0.1\n", "text/plain");
        });
        http.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("gone", "text/plain");
        });
        http.server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex);
            // Waiting gives up the mutex, so other handlers can run. The flag is tested too, so a
            // release that comes before the wait is not missed.
            releaseSlow.wait_for(lock, std::chrono::seconds(5), [this] { return released; });
            res.set_content("late", "text/plain");
        });
        http.Start();
    }
    void TearDown() override {
        {
            // Lets a /slow handler that is still waiting end at once instead of after its five
            // seconds.
            std::lock_guard lock(mutex);
            released = true;
        }
        releaseSlow.notify_all();
        WebRequest::ClearResolveOverrides();
    }

    test::TestHttpServer http;
    std::mutex mutex;
    std::condition_variable releaseSlow;
    bool released = false;
    std::string lastBody, lastContentType;
};

TEST_F(HttpClientTest, PostFromAWorkerThreadSendsTheBodyAsItStands) {
    // Form encoding would change the line break, the ampersands and the raw UTF-8, so equality
    // shows that the bytes went out untouched.
    const std::string body = "&code_msg=a&b=c\n中文&x=1";
    HttpReply reply;
    std::thread worker([&] { reply = HttpClient::Post(http.Url("/form"), body); });
    worker.join();
    EXPECT_EQ(reply.result, WebRequestResult::Success);
    EXPECT_EQ(reply.responseCode, 200);
    EXPECT_EQ(reply.body, "posted");
    EXPECT_EQ(reply.error, "");
    std::lock_guard lock(mutex);
    EXPECT_EQ(lastBody, body);
    EXPECT_EQ(lastContentType, "application/x-www-form-urlencoded");
}

TEST_F(HttpClientTest, EveryOutcomeIsAResultKindWithItsText) {
    test::TestHttpServer closed;
    int closedPort = closed.Start();
    closed.Stop();  // nothing listens there any more
    WebRequest::SetResolveOverride("down.moonframe.test", std::nullopt);
    WebRequest::SetResolveOverride("cdn.moonframe.test", "127.0.0.1");
    // Without a response the code is 0 and the body empty, while a 404 keeps both its status and
    // its body. The 100 ms time-out is far below the five seconds that /slow may hold its answer.
    struct Case {
        const char* name;
        std::string url;
        WebRequestOptions options;
        WebRequestResult result;
        long responseCode;
        std::string body;
    } cases[] = {
        {"ok", http.Url("/text"), {}, WebRequestResult::Success, 200, "version=1.0.1\n"},
        {"error status", http.Url("/missing"), {}, WebRequestResult::ProtocolError, 404, "gone"},
        {"refused", "http://127.0.0.1:" + std::to_string(closedPort) + "/x", {}, WebRequestResult::ConnectionError, 0, ""},
        {"time-out", http.Url("/slow"), {.timeout = std::chrono::milliseconds(100)}, WebRequestResult::TimeoutError, 0, ""},
        {"name fails", "http://down.moonframe.test/x", {}, WebRequestResult::NameResolutionError, 0, ""},
        {"name answered", "http://cdn.moonframe.test:" + std::to_string(http.port()) + "/text", {},
         WebRequestResult::Success, 200, "version=1.0.1\n"},
    };
    for (auto& c : cases) {
        auto reply = HttpClient::Get(c.url, c.options);
        EXPECT_EQ(reply.result, c.result) << c.name;
        EXPECT_EQ(reply.responseCode, c.responseCode) << c.name;
        EXPECT_EQ(reply.body, c.body) << c.name;
        // The 404 counts as a failure here too: it has a response, yet its error text must not be
        // empty.
        EXPECT_EQ(reply.error.empty(), c.result == WebRequestResult::Success) << c.name << ": " << reply.error;
    }
    EXPECT_EQ(HttpClient::Get("http://down.moonframe.test/x").error, "Could not resolve host: down.moonframe.test");
}

TEST_F(HttpClientTest, AProxyResolvesTheOriginsNameItself) {
    test::TestHttpServer proxy;
    std::string target;
    // A proxy is sent the full URL as its target, not a bare path, so the pattern takes anything.
    proxy.server.Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
        {
            // The lock ends before the request is forwarded: the /form handler takes the same
            // mutex, and holding it here would leave each waiting for the other.
            std::lock_guard lock(mutex);
            target = req.target;
        }
        httplib::Client origin("127.0.0.1", http.port());
        auto answer = origin.Post("/form", req.body, "application/x-www-form-urlencoded");
        res.status = answer ? answer->status : 502;
        if (answer) res.set_content(answer->body, "text/plain");
    });
    proxy.server.set_keep_alive_max_count(1);
    proxy.Start();
    // The override would fail the name, but through a proxy the name is the proxy's.
    WebRequest::SetResolveOverride("origin.moonframe.test", std::nullopt);
    auto reply = HttpClient::Post("http://origin.moonframe.test/form", "&a=1", {.proxy = proxy.Url("")});
    EXPECT_EQ(reply.result, WebRequestResult::Success) << reply.error;
    EXPECT_EQ(reply.body, "posted");
    std::lock_guard lock(mutex);
    // The target still holds the name, so the client passed it on unresolved.
    EXPECT_EQ(target, "http://origin.moonframe.test/form");
    EXPECT_EQ(lastBody, "&a=1");
}

}  // namespace
}  // namespace moon
