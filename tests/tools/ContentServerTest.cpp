/*
 * Runs a real ContentServer over a temporary directory, talks to it over HTTP, and compares the
 * answers with the server's own request log. Each fixture test gets a new directory and server, so
 * log, faults and counters start empty. Faults added to the server change how later matching
 * requests are answered, which stages errors, cut bodies and stalls. Tests with stalled requests
 * put their clients on threads and wait for inFlight() to reach a count before they go on, so they
 * depend on the server's state and not on a guessed sleep.
 */
#include "content-server/ContentServer.h"

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "engine/Console.h"
#include "support/TempDir.h"

namespace moon::tools {
namespace {

// The tests compare this text byte for byte and do not parse it, so its entries need not describe
// the files that the fixture writes.
const std::string FILE_LIST = "Android/a.ab\t1a2b\t12\nAndroid/lua/lua_main.ab\tcbf43926\t3\n";

// The same seed gives the same bytes on each run, so a failure can be repeated.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

// Polls until `done` holds; bounded by a count of short sleeps so a broken server fails
// the test instead of hanging it.
template <typename Predicate>
bool WaitFor(Predicate done) {
    for (int i = 0; i < 10000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Asks once more after the loop, so `done` must be free of side effects and must still hold on
    // a second call. The loop allows at least ten seconds, 10000 sleeps of 1 ms.
    return done();
}

class ContentServerTest : public testing::Test {
protected:
    // The secret lies beside the root, one level up, so "../outside/secret.txt" names a file that
    // exists. A refusal in the climbing tests therefore cannot be explained by an absent file.
    void SetUp() override {
        dir.Write("root/1.0.0/filelist.txt", FILE_LIST);
        dir.Write("root/Android/a.ab", RandomBytes(3000, 1));
        dir.Write("outside/secret.txt", "secret");
        StartServer();
    }

    void StartServer() {
        server = std::make_unique<ContentServer>(ContentServerOptions{.root = dir.path() / "root"});
        auto port = server->Start();
        // A failed ASSERT returns from this helper only; since it is the last step of SetUp, gtest
        // then skips the test body.
        ASSERT_TRUE(port.has_value()) << port.error();
    }

    // Each call builds its own client, so the threaded tests can send requests in parallel without
    // sharing a connection.
    httplib::Client Client() const {
        httplib::Client client(ContentServer::HOST, server->port());
        client.set_url_encode(false);  // the paths go out exactly as a test writes them
        return client;
    }

    httplib::Result Get(const std::string& target) { return Client().Get(target); }

    std::string Main(const std::string& path) const { return "/cdnres/" + path; }

    // Declared before the server and so destroyed after it: the files outlive the server that
    // reads them.
    test::TempDir dir;
    std::unique_ptr<ContentServer> server;
};

TEST_F(ContentServerTest, ServesTheSameRootUnderBothPrefixes) {
    for (const std::string prefix : {"/cdnres/", "/cdnres-bak/"}) {
        auto list = Get(prefix + "1.0.0/filelist.txt");
        ASSERT_TRUE(list) << prefix;
        EXPECT_EQ(list->status, 200) << prefix;
        EXPECT_EQ(list->body, FILE_LIST) << prefix;
        EXPECT_EQ(list->get_header_value("Content-Type"), "text/plain") << prefix;
        EXPECT_EQ(list->get_header_value("Content-Length"), std::to_string(FILE_LIST.size())) << prefix;

        auto bundle = Get(prefix + "Android/a.ab");
        ASSERT_TRUE(bundle) << prefix;
        EXPECT_EQ(bundle->body, dir.Read("root/Android/a.ab")) << prefix;
        EXPECT_EQ(bundle->get_header_value("Content-Type"), "application/octet-stream") << prefix;
    }
    EXPECT_EQ(server->mainUrl(), "http://127.0.0.1:" + std::to_string(server->port()) + "/cdnres/");
    EXPECT_EQ(server->backupUrl(), "http://127.0.0.1:" + std::to_string(server->port()) + "/cdnres-bak/");
}

TEST_F(ContentServerTest, StreamsALargeFileWhole) {
    // Several reads of the server's chunk, the last one partial.
    std::string big = RandomBytes(3 * 1024 * 1024 + 123, 2);
    dir.Write("root/big.bin", big);
    auto answer = Get(Main("big.bin"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->get_header_value("Content-Length"), std::to_string(big.size()));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of random bytes on a
    // failure.
    EXPECT_TRUE(answer->body == big);
    EXPECT_EQ(server->requests().back().bytesSent, big.size());
}

TEST_F(ContentServerTest, HeadAnswersTheLengthWithoutABody) {
    auto answer = Client().Head(Main("Android/a.ab"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Length"), "3000");
    EXPECT_TRUE(answer->body.empty());
}

// A directory is answered like a file that does not exist, without a listing. The prefix counts
// only with its closing slash: "/cdnres/" is logged as Main, but "/cdnres" as None.
TEST_F(ContentServerTest, AnswersNotFoundForMissingFilesDirectoriesAndOtherPaths) {
    struct Case {
        const char* target;
        ContentPrefix prefix;
    };
    const Case cases[] = {
        {"/cdnres/1.0.0/missing.txt", ContentPrefix::Main},
        {"/cdnres/1.0.0/", ContentPrefix::Main},
        {"/cdnres/", ContentPrefix::Main},
        {"/cdnres", ContentPrefix::None},
        {"/other/1.0.0/filelist.txt", ContentPrefix::None},
        {"/1.0.0/filelist.txt", ContentPrefix::None},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so the log must hold exactly the one request that follows.
        server->ClearLog();
        auto answer = Get(c.target);
        ASSERT_TRUE(answer) << c.target;
        EXPECT_EQ(answer->status, 404) << c.target;
        auto log = server->requests();
        ASSERT_EQ(log.size(), 1u) << c.target;
        EXPECT_EQ(log[0].prefix, c.prefix) << c.target;
        EXPECT_EQ(log[0].status, 404) << c.target;
    }
}

TEST_F(ContentServerTest, RefusesMethodsOtherThanGetAndHead) {
    auto client = Client();
    std::vector<httplib::Result> answers;
    answers.push_back(client.Post(Main("1.0.0/filelist.txt"), "x=1", "application/x-www-form-urlencoded"));
    answers.push_back(client.Put(Main("1.0.0/filelist.txt"), "new", "text/plain"));
    answers.push_back(client.Delete(Main("1.0.0/filelist.txt")));
    for (std::size_t i = 0; i < answers.size(); ++i) {
        ASSERT_TRUE(answers[i]) << i;
        EXPECT_EQ(answers[i]->status, 405) << i;
        EXPECT_EQ(answers[i]->get_header_value("Allow"), "GET, HEAD") << i;
    }
    // The PUT and the DELETE named a real file; its unchanged content shows that they were turned
    // away before touching the disk.
    EXPECT_EQ(dir.Read("root/1.0.0/filelist.txt"), FILE_LIST);
    auto log = server->requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].status, 405);
}

TEST_F(ContentServerTest, RefusesPathsThatClimbOutOfTheRoot) {
    // These two links make paths that look harmless as text and leave the root only once the file
    // system resolves them, so a check of the path's text alone would let them through.
    std::filesystem::create_symlink(dir.path() / "outside/secret.txt", dir.path() / "root/link-out.txt");
    std::filesystem::create_directory_symlink(dir.path() / "outside", dir.path() / "root/dir-out");
    struct Case {
        const char* name;
        const char* target;
    };
    // In "1.0.0/../../outside" the first ".." only cancels "1.0.0" and the second one leaves the
    // root. The "dot segment" and "empty segment" cases would still end inside the root if
    // normalized, yet they are refused as well: such paths are not tidied up and served.
    const Case cases[] = {
        {"dot-dot", "/cdnres/../outside/secret.txt"},
        {"dot-dot deeper", "/cdnres/1.0.0/../../outside/secret.txt"},
        {"dot-dot on backup", "/cdnres-bak/../outside/secret.txt"},
        {"encoded dots", "/cdnres/%2e%2e/outside/secret.txt"},
        {"encoded dots upper case", "/cdnres/%2E%2E/outside/secret.txt"},
        {"encoded slash", "/cdnres/..%2foutside%2fsecret.txt"},
        {"absolute", "/cdnres//etc/passwd"},
        {"encoded absolute", "/cdnres/%2fetc/passwd"},
        {"backslash", "/cdnres/..\\outside\\secret.txt"},
        {"encoded backslash", "/cdnres/..%5coutside%5csecret.txt"},
        {"NUL", "/cdnres/1.0.0/filelist.txt%00.png"},
        {"dot segment", "/cdnres/./1.0.0/filelist.txt"},
        {"empty segment", "/cdnres/1.0.0//filelist.txt"},
        {"link to a file outside", "/cdnres/link-out.txt"},
        {"link to a directory outside", "/cdnres/dir-out/secret.txt"},
    };
    int warnings = 0;
    ScopedConsoleSubscription watch([&](const ConsoleLine& line) {
        if (line.kind == ConsoleKind::Warning && line.text.find("refused") != std::string::npos) ++warnings;
    });
    for (const auto& c : cases) {
        auto answer = Get(c.target);
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->status, 400) << c.name;
        // The targets themselves contain the word "secret", so this fails both when the file leaks
        // and when the answer repeats the requested path.
        EXPECT_EQ(answer->body.find("secret"), std::string::npos) << c.name;
    }
    // Exactly one warning for each refused request: neither a silent refusal nor a doubled line
    // passes.
    EXPECT_EQ(warnings, static_cast<int>(std::size(cases)));
    for (const auto& entry : server->requests()) EXPECT_EQ(entry.status, 400) << entry.path;
}

// The counterpart to the refused links: what decides is where a link leads, not that it is one.
TEST_F(ContentServerTest, ServesALinkThatStaysInsideTheRoot) {
    std::filesystem::create_symlink(dir.path() / "root/1.0.0/filelist.txt", dir.path() / "root/alias.txt");
    auto answer = Get(Main("alias.txt"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, FILE_LIST);
}

// The logged path has neither the prefix nor the query. "/cdnres-bak/Android/a.ab?cbf43926" is
// split into the prefix Backup, the path "Android/a.ab" and the query "cbf43926".
TEST_F(ContentServerTest, LogsPathTokenPrefixStatusAndBytes) {
    ASSERT_TRUE(Get("/cdnres/1.0.0/filelist.txt?13390000000"));
    ASSERT_TRUE(Get("/cdnres-bak/Android/a.ab?cbf43926"));
    ASSERT_TRUE(Get("/cdnres/nothing.txt"));
    auto log = server->requests();
    ASSERT_EQ(log.size(), 3u);

    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].path, "1.0.0/filelist.txt");
    EXPECT_EQ(log[0].query, "13390000000");
    EXPECT_EQ(log[0].prefix, ContentPrefix::Main);
    EXPECT_EQ(log[0].status, 200);
    EXPECT_EQ(log[0].bytesSent, FILE_LIST.size());

    EXPECT_EQ(log[1].path, "Android/a.ab");
    EXPECT_EQ(log[1].query, "cbf43926");
    EXPECT_EQ(log[1].prefix, ContentPrefix::Backup);
    EXPECT_EQ(log[1].bytesSent, 3000u);

    EXPECT_EQ(log[2].query, "");
    EXPECT_EQ(log[2].status, 404);

    server->ClearLog();
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(ContentServerTest, StatusFaultAnswersItsCountThenTheFile) {
    // No prefix is given, so the fault applies to both. They share one count of 2: the request to
    // the main prefix takes the first use, the one to the backup the second, and the next request
    // gets the file.
    server->AddFault({.kind = FaultKind::Status, .pattern = "1.0.0/*", .times = 2, .status = 503});
    EXPECT_EQ(Get(Main("Android/a.ab"))->status, 200);  // not matched, no use taken
    EXPECT_EQ(Get(Main("1.0.0/filelist.txt"))->status, 503);
    EXPECT_EQ(Get("/cdnres-bak/1.0.0/filelist.txt")->status, 503);
    auto after = Get(Main("1.0.0/filelist.txt"));
    EXPECT_EQ(after->status, 200);
    EXPECT_EQ(after->body, FILE_LIST);
    auto log = server->requests();
    // Entry 0 is the unmatched bundle request, so the two 503 answers are entries 1 and 2.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].status, 503);
    EXPECT_EQ(log[2].status, 503);
}

TEST_F(ContentServerTest, FaultOnOnePrefixLeavesTheOtherServing) {
    // Without a pattern it matches any path here, and without a count it does not wear out; that
    // is why the loop sees 404 in all three rounds and only ClearFaults brings the file back.
    server->AddFault({.kind = FaultKind::Status, .prefix = ContentPrefix::Main, .status = 404});
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Get(Main("1.0.0/filelist.txt"))->status, 404) << i;
        EXPECT_EQ(Get("/cdnres-bak/1.0.0/filelist.txt")->status, 200) << i;
    }
    server->ClearFaults();
    EXPECT_EQ(Get(Main("1.0.0/filelist.txt"))->status, 200);
}

// All three patterns match the requested path. The order of adding decides, not how specific a
// pattern is, so the answers run 500, HTML page, 404 and then, with every count used up, the real
// file.
TEST_F(ContentServerTest, FaultsForOnePathActInTheOrderAdded) {
    server->AddFault({.kind = FaultKind::Status, .pattern = "1.0.0/filelist.txt", .times = 1, .status = 500});
    server->AddFault({.kind = FaultKind::HtmlErrorPage, .pattern = "1.0.0/*", .times = 1});
    server->AddFault({.kind = FaultKind::Status, .pattern = "*", .times = 1, .status = 404});
    EXPECT_EQ(Get(Main("1.0.0/filelist.txt"))->status, 500);
    auto page = Get(Main("1.0.0/filelist.txt"));
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<html>"), std::string::npos);
    EXPECT_EQ(Get(Main("1.0.0/filelist.txt"))->status, 404);
    EXPECT_EQ(Get(Main("1.0.0/filelist.txt"))->body, FILE_LIST);
}

TEST_F(ContentServerTest, CloseConnectionDropsWithoutAnAnswer) {
    server->AddFault({.kind = FaultKind::CloseConnection, .pattern = "1.0.0/filelist.txt", .times = 1});
    auto dropped = Get(Main("1.0.0/filelist.txt"));
    // An empty Result means that no HTTP answer arrived at all, unlike a 4xx or 5xx answer, which
    // would still convert to true.
    EXPECT_FALSE(dropped);
    auto next = Get(Main("1.0.0/filelist.txt"));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->body, FILE_LIST);
    auto log = server->requests();
    ASSERT_EQ(log.size(), 2u);
    // The dropped request is logged too, with 0 standing for "no status sent".
    EXPECT_EQ(log[0].status, 0);
    EXPECT_EQ(log[0].bytesSent, 0u);
}

TEST_F(ContentServerTest, HtmlErrorPageAnswersOkWithAPortalPage) {
    server->AddFault({.kind = FaultKind::HtmlErrorPage, .pattern = "*version.txt"});
    dir.Write("root/version.txt", "1.0.0\n");
    // The pattern ends in "version.txt" but the target ends in a query, so the match must be made
    // on the path without the query.
    auto answer = Get(Main("version.txt?13390000000"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Type"), "text/html");
    EXPECT_NE(answer->body.find("html"), std::string::npos);
    // The portal page has to replace the file's content, not wrap it: the version text must not
    // show up anywhere.
    EXPECT_EQ(answer->body.find("1.0.0"), std::string::npos);
    EXPECT_EQ(server->requests().back().status, 200);
}

TEST_F(ContentServerTest, CorruptBytesKeepsTheLengthButNotTheBytes) {
    std::string big = RandomBytes(600 * 1024 + 7, 3);  // more than one chunk
    dir.Write("root/big.bin", big);
    for (const std::string path : {"Android/a.ab", "big.bin"}) {
        // The path serves as its own pattern, and the single use leaves the second Get below to
        // show that the file on disk was not altered.
        server->AddFault({.kind = FaultKind::CorruptBytes, .pattern = path, .times = 1});
        std::string original = dir.Read("root/" + path);
        auto corrupt = Get(Main(path));
        ASSERT_TRUE(corrupt) << path;
        EXPECT_EQ(corrupt->status, 200) << path;
        EXPECT_EQ(corrupt->body.size(), original.size()) << path;
        EXPECT_NE(corrupt->body, original) << path;
        EXPECT_EQ(Get(Main(path))->body, original) << path;
    }
}

TEST_F(ContentServerTest, TruncateAnnouncesTheWholeLengthAndSendsPart) {
    struct Case {
        const char* name;
        // Empty and 0 are different: empty lets the server choose half of the file, 3000 / 2 =
        // 1500 bytes, while 0 sends the headers and no body at all.
        std::optional<std::size_t> keepBytes;
        std::size_t expectSent;
    };
    const Case cases[] = {
        {"half by default", std::nullopt, 1500},
        {"given count", 100, 100},
        {"nothing", 0, 0},
    };
    for (const auto& c : cases) {
        server->ClearLog();
        server->AddFault(
            {.kind = FaultKind::Truncate, .pattern = "Android/a.ab", .times = 1, .keepBytes = c.keepBytes});
        std::string length;
        std::string received;
        // A body that ends early makes the whole call fail, and the Result then carries no
        // response. The two callbacks save the announced length and the bytes received before that
        // happens.
        auto answer = Client().Get(
            Main("Android/a.ab"),
            [&](const httplib::Response& response) {
                length = response.get_header_value("Content-Length");
                return true;
            },
            [&](const char* data, std::size_t size) {
                received.append(data, size);
                return true;
            });
        EXPECT_FALSE(answer) << c.name;
        EXPECT_EQ(length, "3000") << c.name;
        EXPECT_EQ(received.size(), c.expectSent) << c.name;
        EXPECT_EQ(received, dir.Read("root/Android/a.ab").substr(0, c.expectSent)) << c.name;
        auto log = server->requests();
        ASSERT_EQ(log.size(), 1u) << c.name;
        // The status went out with the headers before the cut, so the log says 200; only bytesSent
        // tells that the body was short.
        EXPECT_EQ(log[0].status, 200) << c.name;
        EXPECT_EQ(log[0].bytesSent, c.expectSent) << c.name;
    }
}

TEST_F(ContentServerTest, DelayHoldsOneRequestWhileOthersAreAnswered) {
    // Long enough never to run out during the test: ClearFaults ends it.
    server->AddFault({.kind = FaultKind::Delay, .pattern = "1.0.0/*", .delay = std::chrono::seconds(60)});
    // Filled by the thread and read only after join(), so it needs no lock.
    std::optional<httplib::Result> slow;
    std::thread waiting([&] { slow.emplace(Get(Main("1.0.0/filelist.txt"))); });
    // Without this wait the fast request could be over before the slow one has arrived, and the
    // test would prove nothing about the two running side by side.
    ASSERT_TRUE(WaitFor([&] { return server->inFlight() == 1; }));

    auto fast = Get(Main("Android/a.ab"));
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->status, 200);
    EXPECT_EQ(server->inFlight(), 1);  // the delayed one is still waiting

    // Wakes the delayed request at once, and it then goes on to serve the file as if no fault had
    // been set.
    server->ClearFaults();
    waiting.join();
    ASSERT_TRUE(*slow);
    EXPECT_EQ((*slow)->body, FILE_LIST);
}

// A delay does not count as the request's one other fault. The first request therefore uses up all
// three entries, waiting 10 + 10 ms and then answering 500, and the second finds none left. The
// waiting time itself is not measured here.
TEST_F(ContentServerTest, DelayFaultsAddUpAndLetTheNextFaultAct) {
    server->AddFault({.kind = FaultKind::Delay, .pattern = "*", .times = 1, .delay = std::chrono::milliseconds(10)});
    server->AddFault({.kind = FaultKind::Delay, .pattern = "*", .times = 1, .delay = std::chrono::milliseconds(10)});
    server->AddFault({.kind = FaultKind::Status, .pattern = "*", .times = 1, .status = 500});
    EXPECT_EQ(Get(Main("1.0.0/filelist.txt"))->status, 500);
    EXPECT_EQ(Get(Main("1.0.0/filelist.txt"))->status, 200);
}

TEST_F(ContentServerTest, CountsTheMostRequestsInFlightAtOnce) {
    constexpr int PARALLEL = 5;
    server->AddFault({.kind = FaultKind::Delay, .pattern = "Android/*", .delay = std::chrono::seconds(60)});
    // Sized up front so that each thread writes to its own element and the vector does not
    // reallocate under them.
    std::vector<std::optional<httplib::Result>> answers(PARALLEL);
    std::vector<std::thread> clients;
    for (int i = 0; i < PARALLEL; ++i) clients.emplace_back([&, i] { answers[i].emplace(Get(Main("Android/a.ab"))); });
    // The delay has no count, so it holds all five requests, and they must overlap before
    // ClearFaults lets them go together.
    ASSERT_TRUE(WaitFor([&] { return server->inFlight() == PARALLEL; })) << server->inFlight();
    server->ClearFaults();
    for (auto& client : clients) client.join();

    for (int i = 0; i < PARALLEL; ++i) {
        ASSERT_TRUE(*answers[i]) << i;
        EXPECT_EQ((*answers[i])->status, 200) << i;
    }
    // The maximum stays after the requests have ended, while the current count falls back to 0.
    // After the reset a single request brings the maximum to 1.
    EXPECT_EQ(server->maxInFlight(), PARALLEL);
    EXPECT_EQ(server->inFlight(), 0);
    server->ResetMaxInFlight();
    EXPECT_EQ(server->maxInFlight(), 0);
    ASSERT_TRUE(Get(Main("1.0.0/filelist.txt")));
    EXPECT_EQ(server->maxInFlight(), 1);
}

TEST_F(ContentServerTest, StopEndsADelayAndReturns) {
    server->AddFault({.kind = FaultKind::Delay, .delay = std::chrono::seconds(60)});
    // The result is thrown away on purpose: the test asks only that the call returns, not whether
    // a stopped server still answers it.
    std::thread waiting([&] { (void)Get(Main("1.0.0/filelist.txt")); });
    ASSERT_TRUE(WaitFor([&] { return server->inFlight() == 1; }));
    server->Stop();
    waiting.join();
    // The port is no longer served after Stop, so the client gets no answer at all.
    EXPECT_FALSE(Get(Main("1.0.0/filelist.txt")));
}

TEST(ContentServerStartTest, ReportsWhyItCannotStart) {
    test::TempDir dir;
    dir.Write("root/a.txt", "a");
    struct Case {
        const char* name;
        ContentServerOptions options;
    };
    // Each case spoils one option and leaves the others usable. In the last one the backup prefix
    // is set to "/cdnres/", which the main prefix already has by default.
    const Case cases[] = {
        {"missing root", {.root = dir.path() / "nowhere"}},
        {"root is a file", {.root = dir.path() / "root/a.txt"}},
        {"prefix without slashes", {.root = dir.path() / "root", .mainPrefix = "cdnres"}},
        {"same prefix twice", {.root = dir.path() / "root", .backupPrefix = "/cdnres/"}},
    };
    for (const auto& c : cases) {
        ContentServer server(c.options);
        auto port = server.Start();
        ASSERT_FALSE(port.has_value()) << c.name;
        EXPECT_FALSE(port.error().empty()) << c.name;
    }

    ContentServer first({.root = dir.path() / "root"});
    auto port = first.Start();
    ASSERT_TRUE(port.has_value()) << port.error();
    // Asks for the very port that the first server is listening on, so Start has to report the
    // failure rather than pick another port.
    ContentServer second({.root = dir.path() / "root", .port = *port});
    EXPECT_FALSE(second.Start().has_value());
    // Starting a server that is already running is an error too, not a silent success.
    EXPECT_FALSE(first.Start().has_value());
}

}  // namespace
}  // namespace moon::tools
