#include "engine/WebRequest.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "support/StepUntilDone.h"
#include "engine/Component.h"
#include "engine/Package.h"
#include "engine/SceneObject.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace moon {
namespace {

using test::StepUntilDone;

// A 2x1 PNG: one red and one transparent green pixel.
const Bytes TINY_PNG = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xf4, 0x22, 0x7f, 0x8a, 0x00, 0x00, 0x00,
    0x0f, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x08, 0x19, 0x00, 0x0f, 0xf9,
    0x02, 0xfe, 0x2d, 0x47, 0x81, 0xf4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

class WebRequestTest : public testing::Test {
protected:
    void SetUp() override {
        http.server.Get("/text", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Version", "1.0.1");
            res.set_content("version=1.0.1\n", "text/plain");
        });
        http.server.Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
            // The explicit length is needed: the body starts with a zero byte, so a string built
            // from the bare literal would be empty.
            res.set_content(std::string("\0\x01\xff", 3), "application/octet-stream");
        });
        http.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<html>gone</html>", "text/html");
        });
        http.server.Get("/png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(TINY_PNG.begin(), TINY_PNG.end()), "image/png");
        });
        http.server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(releaseMutex);
            // The wait is far longer than the 100 ms time-out tested against it, and its limit
            // lets the handler end even if nothing releases it. The flag covers a release that
            // comes before the wait starts and wake-ups without a cause.
            releaseSlow.wait_for(lock, std::chrono::seconds(5), [this] { return released; });
            res.set_content("late", "text/plain");
        });
        // Tests read these fields after Fetch has returned, when this handler has already
        // answered.
        http.server.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
            lastBody = req.body;
            lastContentType = req.get_header_value("Content-Type");
            lastExpect = req.get_header_value("Expect");
            lastCustom = req.get_header_value("X-Client");
            res.set_content("posted", "text/plain");
        });
        http.Start();
    }
    // A slow handler whose client has given up may still be waiting. Setting the flag under the
    // mutex and then notifying wakes it at once; otherwise it could hold up the server's stop for
    // the rest of its five seconds.
    void TearDown() override {
        {
            std::lock_guard lock(releaseMutex);
            released = true;
        }
        releaseSlow.notify_all();
        WebRequest::ClearResolveOverrides();
    }

    // Takes the request over and hands it back finished. Finished does not mean successful: a
    // time-out or a 404 passes here too, and the caller checks result().
    std::unique_ptr<WebRequest> Fetch(std::unique_ptr<WebRequest> request) {
        request->Send();
        EXPECT_TRUE(StepUntilDone(engine, *request)) << request->url();
        return request;
    }

    test::TestHttpServer http;
    Engine engine;  // goes first, closing its kept-alive connections, so the server stops at once
    std::mutex releaseMutex;
    std::condition_variable releaseSlow;
    bool released = false;
    std::string lastBody, lastContentType, lastExpect, lastCustom;
};

TEST_F(WebRequestTest, GetTextBytesStatusAndHeaders) {
    auto text = Fetch(WebRequest::Get(http.Url("/text")));
    EXPECT_EQ(text->result(), WebRequestResult::Success);
    EXPECT_EQ(text->responseCode(), 200);
    EXPECT_EQ(text->text(), "version=1.0.1\n");
    // The server sent "X-Version"; the lower-case name must find it all the same.
    EXPECT_EQ(text->GetResponseHeader("x-version"), "1.0.1");
    // Thirteen characters and the line feed make 14 bytes.
    EXPECT_EQ(text->downloadedBytes(), 14u);
    EXPECT_FLOAT_EQ(text->downloadProgress(), 1.0f);

    auto bytes = Fetch(WebRequest::Get(http.Url("/bytes")));
    EXPECT_EQ(bytes->bytes(), (Bytes{0x00, 0x01, 0xff}));

    // An error status is still an answer from the server: it counts as an HTTP error and not a
    // network error, error() holds the status line, and the body stays readable.
    auto missing = Fetch(WebRequest::Get(http.Url("/missing")));
    EXPECT_EQ(missing->result(), WebRequestResult::ProtocolError);
    EXPECT_TRUE(missing->isHttpError());
    EXPECT_FALSE(missing->isNetworkError());
    EXPECT_EQ(missing->responseCode(), 404);
    EXPECT_EQ(missing->error(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(missing->text(), "<html>gone</html>");
}

TEST_F(WebRequestTest, DoneOnlyInALaterFrameAndAwaitableFromATask) {
    // An empty component is enough here; it is there to run the task through StartTask.
    struct Fetcher : Component {};
    auto* fetcher = SceneObject::Create("Fetcher").AddComponent<Fetcher>();
    std::string seen;
    auto url = http.Url("/text");
    // The captures live in this lambda object and not in the coroutine's frame, so the lambda must
    // outlive the task. Calling a temporary lambda would leave seen and url dangling after the
    // first suspension.
    auto task = [&seen, url]() -> Task {
        auto request = WebRequest::Get(url);
        request->Send();
        // Even with a server on the same machine, completion waits for a later engine step, so
        // code after Send can still set up its waiting.
        EXPECT_FALSE(request->isDone());
        co_await *request;
        seen = std::string(request->text());
    };
    fetcher->StartTask(task());
    // Stops as soon as the task has stored its text. The sleep gives the transfer real time, and
    // the limit of 5000 rounds turns a lost completion into a failure instead of a hang.
    for (int i = 0; i < 5000 && seen.empty(); ++i) {
        engine.Step(0.001);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(seen, "version=1.0.1\n");
}

TEST_F(WebRequestTest, PostSendsTheBodyAsItStandsWithHeaders) {
    // The raw line feed, the Chinese characters and the separators must arrive byte for byte: Post
    // does not escape its body, which is the job of FormBody.
    std::string body = "msg=a&b=c\n中文&x=1";
    auto request = Fetch(WebRequest::Post(http.Url("/form"), body, {.headers = {{"Expect", ""}, {"X-Client", "moon"}}}));
    EXPECT_EQ(request->text(), "posted");
    EXPECT_EQ(lastBody, body);
    EXPECT_EQ(lastContentType, "application/x-www-form-urlencoded");
    // The route reads "" for a missing header as well as for an empty one, so this shows that no
    // value was sent, not which of the two happened.
    EXPECT_EQ(lastExpect, "");
    EXPECT_EQ(lastCustom, "moon");
    // A space becomes %20 and not a plus sign, the & inside a value becomes %26 so it cannot split
    // the pair, and 中 becomes its three UTF-8 bytes.
    EXPECT_EQ(WebRequest::FormBody({{"a b", "x&y"}, {"k", "中"}}), "a%20b=x%26y&k=%E4%B8%AD");
}

TEST_F(WebRequestTest, TimeOutConnectionFailureAndAbort) {
    auto slow = Fetch(WebRequest::Get(http.Url("/slow"), {.timeout = std::chrono::milliseconds(100)}));
    EXPECT_EQ(slow->result(), WebRequestResult::TimeoutError);
    EXPECT_TRUE(slow->isNetworkError());
    EXPECT_FALSE(slow->error().empty());

    // Starting a server and stopping it again yields a port number on which connections are
    // refused.
    test::TestHttpServer closed;
    int port = closed.Start();
    closed.Stop();  // nothing listens there any more
    auto refused = Fetch(WebRequest::Get("http://127.0.0.1:" + std::to_string(port) + "/x"));
    EXPECT_EQ(refused->result(), WebRequestResult::ConnectionError);

    // The step lets the transfer get under way. Abort must finish the request at once, with no
    // further step, and the step after reset() shows that the engine copes with a request
    // destroyed after an abort.
    auto aborted = WebRequest::Get(http.Url("/slow"));
    aborted->Send();
    engine.Step(0.001);
    aborted->Abort();
    EXPECT_TRUE(aborted->isDone());
    EXPECT_EQ(aborted->result(), WebRequestResult::Aborted);
    aborted.reset();
    engine.Step(0.001);
}

// Holds a request that is still in flight when its object goes.
class RequestHolder : public Component {
public:
    explicit RequestHolder(std::string url) : m_request(WebRequest::Get(std::move(url))) {}

protected:
    void Awake() override { m_request->Send(); }

private:
    std::unique_ptr<WebRequest> m_request;
};

// The engine ends with a transfer in flight, owned by a scene object: the scenes go
// while the transfer thread still runs, so the request's abort cancels it there.
TEST(WebRequestEngineEndTest, ARequestInFlightWhenTheEngineEndsIsAbortedOnItsTransferThread) {
    test::TestHttpServer http;
    std::mutex mutex;
    std::condition_variable released;
    bool done = false;
    std::atomic<bool> arrived{false};
    http.server.Get("/held", [&](const httplib::Request&, httplib::Response& res) {
        arrived = true;
        std::unique_lock lock(mutex);
        released.wait_for(lock, std::chrono::seconds(5), [&] { return done; });
        res.set_content("late", "text/plain");
    });
    http.Start();
    {
        Engine engine;
        SceneObject::Create("Holder").AddComponent<RequestHolder>(http.Url("/held"));
        while (!arrived) {
            engine.Step(0.001);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    released.notify_all();
}

TEST_F(WebRequestTest, ResolverOverrideAnswersNamesWithoutDnsOrFailsThem) {
    // The first name is answered with the loopback address while the port still comes from the
    // URL; nullopt makes the second name fail to resolve.
    WebRequest::SetResolveOverride("cdn.moonframe.test", "127.0.0.1");
    WebRequest::SetResolveOverride("down.moonframe.test", std::nullopt);
    auto resolved = Fetch(WebRequest::Get("http://cdn.moonframe.test:" + std::to_string(http.port()) + "/text"));
    EXPECT_EQ(resolved->result(), WebRequestResult::Success);

    auto failed = Fetch(WebRequest::Get("http://down.moonframe.test/version.txt"));
    EXPECT_EQ(failed->result(), WebRequestResult::NameResolutionError);
    EXPECT_TRUE(failed->isNetworkError());
    EXPECT_EQ(failed->error(), "Could not resolve host: down.moonframe.test");
}

TEST_F(WebRequestTest, ExplicitProxyCarriesTheRequest) {
    test::TestHttpServer proxy;
    std::atomic<int> proxied = 0;
    // A forwarding proxy: the request line carries the absolute URL of the origin.
    proxy.server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        ++proxied;
        httplib::Client origin("127.0.0.1", http.port());
        auto path = req.target.substr(req.target.find('/', std::string("http://").size()));
        auto answer = origin.Get(path);
        res.status = answer ? answer->status : 502;
        if (answer) res.set_content(answer->body, "text/plain");
    });
    proxy.server.set_keep_alive_max_count(1);  // it outlives no connection, so it stops at once
    proxy.Start();
    // The origin's name resolves nowhere: only the proxy can reach it.
    auto url = "http://origin.moonframe.test:" + std::to_string(http.port()) + "/text";
    auto request = Fetch(WebRequest::Get(url, {.proxy = proxy.Url("")}));
    EXPECT_EQ(request->text(), "version=1.0.1\n");
    // The origin would give the same text directly; this count proves that the request went
    // through the proxy, and just once.
    EXPECT_EQ(proxied, 1);
}

TEST_F(WebRequestTest, PicturesDecodeAndGarbageIsADataError) {
    auto picture = Fetch(WebRequest::GetTexture(http.Url("/png")));
    ASSERT_EQ(picture->result(), WebRequestResult::Success);
    ASSERT_NE(picture->texture(), nullptr);
    EXPECT_EQ(picture->texture()->width, 2);
    EXPECT_EQ(picture->texture()->height, 1);
    EXPECT_EQ(picture->texture()->pixels[0], 255);  // red
    // Pixels are four bytes each with alpha last, so index 7 is the alpha of the second pixel: 1 *
    // 4 + 3.
    EXPECT_EQ(picture->texture()->pixels[7], 0);    // transparent

    // The download itself succeeds here; it is the decoding that fails, which is why the result is
    // a data error and there is no texture.
    auto garbage = Fetch(WebRequest::GetTexture(http.Url("/text")));
    EXPECT_EQ(garbage->result(), WebRequestResult::DataProcessingError);
    EXPECT_EQ(garbage->texture(), nullptr);
}

TEST_F(WebRequestTest, FileAndPackageUrlsComeFromTheDiskWithTheSameResultModel) {
    test::TempDir dir;
    dir.Write("out/version.txt", "version=1.0.2");
    dir.Write("package/assets/Android/a.txt", "packed");
    // The temp path brings its own leading slash, so the first two URLs differ by one slash and
    // must open the same file. The last one climbs from package/assets to out/version.txt, which
    // exists: it fails because it leaves the package, not because the file is missing.
    struct Case {
        std::string url;
        WebRequestResult result;
        std::string text;
    } cases[] = {
        {"file://" + (dir.path() / "out/version.txt").string(), WebRequestResult::Success, "version=1.0.2"},
        {"file:///" + (dir.path() / "out/version.txt").string(), WebRequestResult::Success, "version=1.0.2"},
        {Package::RootUrl(dir.path() / "package") + "Android/a.txt", WebRequestResult::Success, "packed"},
        {"file://" + (dir.path() / "out/missing.txt").string(), WebRequestResult::ConnectionError, ""},
        {Package::RootUrl(dir.path() / "package") + "Android/missing.txt", WebRequestResult::ConnectionError, ""},
        {Package::RootUrl(dir.path() / "package") + "../../out/version.txt", WebRequestResult::ConnectionError, ""},
    };
    for (auto& c : cases) {
        auto request = Fetch(WebRequest::Get(c.url));
        EXPECT_EQ(request->result(), c.result) << c.url;
        EXPECT_EQ(request->text(), c.text) << c.url;
        if (c.result != WebRequestResult::Success) {
            EXPECT_FALSE(request->error().empty()) << c.url;
        }
    }
}

// Dispose drops the body and the headers, but the outcome can still be asked for afterwards.
TEST_F(WebRequestTest, DisposeFreesTheResponse) {
    auto request = Fetch(WebRequest::Get(http.Url("/text")));
    request->Dispose();
    EXPECT_TRUE(request->bytes().empty());
    EXPECT_TRUE(request->responseHeaders().empty());
    EXPECT_EQ(request->result(), WebRequestResult::Success);
}

}  // namespace
}  // namespace moon
