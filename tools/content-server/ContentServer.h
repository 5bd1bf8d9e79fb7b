#pragma once
// Serves a content root over HTTP on 127.0.0.1 for tests, the demo and benchmarks. The
// same directory appears under a main prefix ("/cdnres/") and a backup prefix
// ("/cdnres-bak/"), so the client's switch to the backup host works against one
// server. GET and HEAD only (other methods: 405); a path outside both prefixes is 404;
// a path that would leave the root is refused with 400 and a console warning. Files go
// out in pieces straight from disk with their length and type (text/plain for ".txt",
// else application/octet-stream).
//
// Every answer is logged with the status the client saw and the body bytes it got, and
// faults (Fault.h) make chosen paths fail as real hosts fail. Requests run on the
// server's worker threads (options.threads of them; an idle keep-alive connection holds
// one for up to a second), so a delayed request never holds up another. Start() and
// Stop() belong to the thread that owns the server; the other methods may be called
// from any thread while it serves. Stop(), ClearFaults() and the destructor cut the
// waits of delayed requests short; Stop() returns once every answer in progress has
// finished.
//
//   ContentServer server({.root = dir});
//   auto port = server.Start();
//   server.AddFault({.kind = FaultKind::Status, .pattern = "1.0.0/*", .times = 2, .status = 503});
//   Fetch(server.mainUrl() + "1.0.0/filelist.txt");

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "content-server/Fault.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace moon::tools {

// One answered request. Its entry is logged just before the last piece of the answer
// goes out, so a client that holds its whole answer (or has seen the connection close)
// always finds it in requests().
struct ServedRequest {
    std::string method;
    std::string path;   // after the prefix; the whole path when under neither prefix
    std::string query;  // the raw text after "?", where the client puts its cache token
    ContentPrefix prefix = ContentPrefix::None;
    int status = 0;             // what the client saw; 0: dropped without an answer
    std::size_t bytesSent = 0;  // body bytes written
};

struct ContentServerOptions {
    std::filesystem::path root;
    std::string mainPrefix = "/cdnres/";
    std::string backupPrefix = "/cdnres-bak/";
    int port = 0;      // 0: a free port the system picks
    int threads = 16;  // requests answered at once
    // Called on the worker thread after each answer, outside the server's lock.
    std::function<void(const ServedRequest&)> onServed{};
};

class ContentServer {
public:
    static constexpr const char* HOST = "127.0.0.1";

    explicit ContentServer(ContentServerOptions options);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // Binds and starts serving; the port, or why not (root missing, malformed prefix,
    // port taken, already started).
    [[nodiscard]] std::expected<int, std::string> Start();
    void Stop();

    [[nodiscard]] int port() const { return m_port; }
    // "http://127.0.0.1:<port>" + the main or the backup prefix.
    [[nodiscard]] std::string url() const;
    [[nodiscard]] std::string mainUrl() const { return url() + m_options.mainPrefix; }
    [[nodiscard]] std::string backupUrl() const { return url() + m_options.backupPrefix; }
    [[nodiscard]] const std::filesystem::path& root() const { return m_root; }

    [[nodiscard]] std::vector<ServedRequest> requests() const;
    void ClearLog();

    // Requests being answered now, and the most there were at once since the start or
    // the last reset (which starts from those in flight). A request counts from its
    // arrival to the end of its body.
    [[nodiscard]] int inFlight() const;
    [[nodiscard]] int maxInFlight() const;
    void ResetMaxInFlight();

    void AddFault(Fault fault);
    void ClearFaults();

private:
    void Serve(const httplib::Request& request, httplib::Response& response);
    void RefuseMethod(const httplib::Request& request, httplib::Response& response);
    // The entry of a request that arrives now, counted in flight until Finish logs it.
    ServedRequest Begin(const httplib::Request& request);
    void Finish(const ServedRequest& record);
    // Waits out a delay taken while the faults had `generation`; Stop and ClearFaults
    // end the wait early.
    void Wait(std::chrono::milliseconds delay, unsigned generation);

    ContentServerOptions m_options;
    std::filesystem::path m_root;  // canonical once started
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;  // Stop and ClearFaults end delays
    bool m_stopping = false;
    unsigned m_faultGeneration = 0;
    FaultList m_faults;
    std::vector<ServedRequest> m_log;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
};

}  // namespace moon::tools
