#include "content-server/ContentServer.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "content-server/ContentPath.h"
#include "engine/Console.h"

namespace moon::tools {

namespace {

constexpr std::size_t CHUNK_SIZE = 256 * 1024;
// One byte in every this many is inverted by CorruptBytes: enough that no checksum can
// pass, and the body keeps its length and most of its look.
constexpr std::size_t CORRUPT_STRIDE = 1024;
// An idle keep-alive connection holds a worker thread; a short timeout frees it soon
// and lets Stop() return quickly. Reconnecting on loopback costs nothing.
constexpr time_t KEEP_ALIVE_SECONDS = 1;

constexpr std::string_view HTML_ERROR_PAGE =
    "<!DOCTYPE html>\n<html><head><title>Network Login</title></head>\n"
    "<body><h1>Sign in to continue</h1><p>This network needs you to sign in first.</p></body></html>\n";

std::string ContentType(const std::filesystem::path& file) {
    return file.extension() == ".txt" ? "text/plain" : "application/octet-stream";
}

// The bytes of one answer, read in pieces by cpp-httplib's content provider on the
// worker thread that answers, so a file of any size costs one chunk of memory.
class Body {
public:
    explicit Body(std::string text) : m_text(std::move(text)), m_size(m_text.size()), m_limit(m_size) {}
    Body(int fd, std::size_t size) : m_fd(fd), m_size(size), m_limit(size) {}
    ~Body() {
        if (m_fd >= 0) close(m_fd);
    }
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;

    [[nodiscard]] std::size_t size() const { return m_size; }
    void Corrupt() { m_corrupt = true; }
    // Only the first `bytes` go out; the answer then ends with the connection closed.
    void Truncate(std::size_t bytes) { m_limit = std::min(bytes, m_size); }

    // The piece at `offset`, at most `length` bytes; empty when nothing more may or can
    // be sent.
    std::span<const char> Read(std::size_t offset, std::size_t length) {
        if (offset >= m_limit) return {};
        length = std::min({length, CHUNK_SIZE, m_limit - offset});
        if (m_fd < 0) {
            m_buffer.assign(m_text.begin() + static_cast<std::ptrdiff_t>(offset),
                            m_text.begin() + static_cast<std::ptrdiff_t>(offset + length));
        } else {
            m_buffer.resize(length);
            ssize_t got = pread(m_fd, m_buffer.data(), length, static_cast<off_t>(offset));
            if (got <= 0) return {};
            m_buffer.resize(static_cast<std::size_t>(got));
        }
        if (m_corrupt) {
            std::size_t first = (offset + CORRUPT_STRIDE - 1) / CORRUPT_STRIDE * CORRUPT_STRIDE;
            for (std::size_t at = first; at < offset + m_buffer.size(); at += CORRUPT_STRIDE) {
                m_buffer[at - offset] = static_cast<char>(~m_buffer[at - offset]);
            }
        }
        return m_buffer;
    }

private:
    std::string m_text;
    int m_fd = -1;
    std::size_t m_size;
    std::size_t m_limit;
    bool m_corrupt = false;
    std::vector<char> m_buffer;
};

// cpp-httplib gives a handler no way to its connection, so its socket is found among
// the process's descriptors by the two port numbers, which name exactly one loopback
// connection. -1 when there is none.
int FindConnection(int localPort, int remotePort) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t localSize = sizeof(local);
        socklen_t peerSize = sizeof(peer);
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0) continue;
        if (local.sin_family != AF_INET || ntohs(local.sin_port) != localPort) continue;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) continue;
        if (ntohs(peer.sin_port) == remotePort) return fd;
    }
    return -1;
}

bool ValidPrefix(const std::string& prefix) {
    return prefix.size() >= 2 && prefix.front() == '/' && prefix.back() == '/';
}

}  // namespace

ContentServer::ContentServer(ContentServerOptions options) : m_options(std::move(options)) {}

ContentServer::~ContentServer() { Stop(); }

std::expected<int, std::string> ContentServer::Start() {
    if (m_server) return std::unexpected("already serving on port " + std::to_string(m_port));
    if (!ValidPrefix(m_options.mainPrefix) || !ValidPrefix(m_options.backupPrefix) ||
        m_options.mainPrefix == m_options.backupPrefix) {
        return std::unexpected("prefixes must be two different paths that begin and end with '/', not '" +
                               m_options.mainPrefix + "' and '" + m_options.backupPrefix + "'");
    }
    std::error_code ec;
    m_root = std::filesystem::canonical(m_options.root, ec);
    if (ec || !std::filesystem::is_directory(m_root, ec)) {
        return std::unexpected("content root " + m_options.root.string() + " is not a directory");
    }

    auto server = std::make_unique<httplib::Server>();
    auto threads = static_cast<std::size_t>(std::max(1, m_options.threads));
    server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server->set_keep_alive_timeout(KEEP_ALIVE_SECONDS);
    // The library's default also sets SO_REUSEPORT, which lets a second server bind a
    // port that is in use and share its connections; a taken port must fail instead.
    server->set_socket_options([](int sock) {
        int on = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    });
    const std::string anyPath = R"([\s\S]*)";
    auto serve = [this](const httplib::Request& request, httplib::Response& response) { Serve(request, response); };
    auto refuse = [this](const httplib::Request& request, httplib::Response& response) {
        RefuseMethod(request, response);
    };
    server->Get(anyPath, serve);
    server->Post(anyPath, refuse);
    server->Put(anyPath, refuse);
    server->Patch(anyPath, refuse);
    server->Delete(anyPath, refuse);
    server->Options(anyPath, refuse);

    int port = m_options.port;
    bool bound = port == 0 ? (port = server->bind_to_any_port(HOST)) > 0 : server->bind_to_port(HOST, port);
    if (!bound) return std::unexpected(std::string("cannot bind ") + HOST + ":" + std::to_string(m_options.port));

    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
    }
    m_server = std::move(server);
    m_port = port;
    m_thread = std::thread([server = m_server.get()] { server->listen_after_bind(); });
    // stop() only reaches a server whose accept loop has begun.
    while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

void ContentServer::Stop() {
    if (!m_server) return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_server->stop();
    m_thread.join();
    m_server.reset();
}

std::string ContentServer::url() const { return std::string("http://") + HOST + ":" + std::to_string(m_port); }

std::vector<ServedRequest> ContentServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_log;
}

void ContentServer::ClearLog() {
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

int ContentServer::inFlight() const {
    std::lock_guard lock(m_mutex);
    return m_inFlight;
}

int ContentServer::maxInFlight() const {
    std::lock_guard lock(m_mutex);
    return m_maxInFlight;
}

void ContentServer::ResetMaxInFlight() {
    std::lock_guard lock(m_mutex);
    m_maxInFlight = m_inFlight;
}

void ContentServer::AddFault(Fault fault) {
    std::lock_guard lock(m_mutex);
    m_faults.Add(std::move(fault));
}

void ContentServer::ClearFaults() {
    {
        std::lock_guard lock(m_mutex);
        m_faults.Clear();
        ++m_faultGeneration;
    }
    m_wake.notify_all();
}

ServedRequest ContentServer::Begin(const httplib::Request& request) {
    ServedRequest record;
    record.method = request.method;
    std::size_t question = request.target.find('?');
    if (question != std::string::npos) record.query = request.target.substr(question + 1);

    const std::string& path = request.path;
    bool main = path.starts_with(m_options.mainPrefix);
    bool backup = path.starts_with(m_options.backupPrefix);
    // With nested prefixes the longer one is meant.
    if (main && backup) (m_options.mainPrefix.size() > m_options.backupPrefix.size() ? backup : main) = false;
    if (main) {
        record.prefix = ContentPrefix::Main;
        record.path = path.substr(m_options.mainPrefix.size());
    } else if (backup) {
        record.prefix = ContentPrefix::Backup;
        record.path = path.substr(m_options.backupPrefix.size());
    } else {
        record.path = path;
    }

    std::lock_guard lock(m_mutex);
    m_maxInFlight = std::max(m_maxInFlight, ++m_inFlight);
    return record;
}

void ContentServer::Finish(const ServedRequest& record) {
    {
        std::lock_guard lock(m_mutex);
        --m_inFlight;
        m_log.push_back(record);
    }
    if (m_options.onServed) m_options.onServed(record);
}

namespace {

// One request from its arrival until its log entry is written. Everything of one
// request runs on the worker thread that answers it, so Finish needs no lock of its own.
class Exchange {
public:
    Exchange(ServedRequest record, std::function<void(const ServedRequest&)> finish)
        : record(std::move(record)), m_finish(std::move(finish)) {}

    // Writes the entry; later calls do nothing.
    void Finish() {
        if (m_finished) return;
        m_finished = true;
        m_finish(record);
    }

    ServedRequest record;

private:
    std::function<void(const ServedRequest&)> m_finish;
    bool m_finished = false;
};

// Sends `body` with `status`. The entry is written just before the last piece of the
// body goes out (or the connection closes on a cut body), so a client that holds its
// whole answer always finds the entry in the log.
void Answer(httplib::Response& response, int status, const std::string& contentType, std::shared_ptr<Body> body,
            const std::shared_ptr<Exchange>& exchange, bool head) {
    response.status = status;
    exchange->record.status = status;
    if (head || body->size() == 0) exchange->Finish();
    if (body->size() == 0) {
        response.set_content("", contentType);
        return;
    }
    response.set_content_provider(
        body->size(), contentType,
        [body, exchange](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            auto piece = body->Read(offset, length);
            if (piece.empty()) {  // the cut of a truncated body, or a file that shrank
                exchange->Finish();
                return false;
            }
            if (offset + piece.size() >= body->size()) {
                exchange->record.bytesSent += piece.size();
                exchange->Finish();
                return sink.write(piece.data(), piece.size());
            }
            if (!sink.write(piece.data(), piece.size())) return false;
            exchange->record.bytesSent += piece.size();
            return true;
        },
        // A client that hung up mid-body.
        [exchange](bool) { exchange->Finish(); });
}

}  // namespace

void ContentServer::Serve(const httplib::Request& request, httplib::Response& response) {
    auto exchange = std::make_shared<Exchange>(Begin(request), [this](const ServedRequest& r) { Finish(r); });
    const ServedRequest& record = exchange->record;
    bool head = request.method == "HEAD";
    auto answer = [&](int status, const std::string& contentType, std::shared_ptr<Body> body) {
        Answer(response, status, contentType, std::move(body), exchange, head);
    };
    auto text = [](std::string body) { return std::make_shared<Body>(std::move(body)); };

    if (record.prefix == ContentPrefix::None) {
        answer(404, "text/plain", text("not under a content prefix\n"));
        return;
    }
    auto file = ResolveContentPath(m_root, record.path);
    if (!file && file.error().kind == ContentPathError::Kind::Refused) {
        Console::Write(ConsoleKind::Warning,
                       "content-server: refused " + request.method + " " + request.target + ": " + file.error().reason);
        answer(400, "text/plain", text("path refused\n"));
        return;
    }

    FaultPlan plan;
    unsigned generation = 0;
    {
        std::lock_guard lock(m_mutex);
        plan = m_faults.Take(record.prefix, record.path);
        generation = m_faultGeneration;
    }
    if (plan.delay.count() > 0) Wait(plan.delay, generation);
    auto faultIs = [&](FaultKind kind) { return plan.fault && plan.fault->kind == kind; };
    if (faultIs(FaultKind::Status)) {
        int status = plan.fault->status;
        answer(status, "text/plain", text("fault: status " + std::to_string(status) + "\n"));
        return;
    }
    if (faultIs(FaultKind::CloseConnection)) {
        int socket = FindConnection(request.local_port, request.remote_port);
        if (socket < 0) {
            Console::Write(ConsoleKind::Warning, "content-server: found no connection to drop for " + request.target);
            answer(503, "text/plain", text("fault: connection not found\n"));
            return;
        }
        exchange->record.status = 0;
        exchange->Finish();
        // The client reads the end of the stream without a byte of answer; the library's
        // own write of the response then fails and it closes the socket.
        shutdown(socket, SHUT_RDWR);
        return;
    }
    if (faultIs(FaultKind::HtmlErrorPage)) {
        answer(200, "text/html", text(std::string(HTML_ERROR_PAGE)));
        return;
    }

    if (!file) {
        answer(404, "text/plain", text("not found\n"));
        return;
    }
    // The canonical path holds no links, so O_NOFOLLOW keeps a link swapped in since the
    // check from leading out of the root.
    int fd = open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    std::error_code ec;
    auto size = std::filesystem::file_size(*file, ec);
    if (fd < 0 || ec) {
        if (fd >= 0) close(fd);
        Console::Write(ConsoleKind::Warning, "content-server: cannot read " + file->string());
        answer(500, "text/plain", text("cannot read the file\n"));
        return;
    }
    auto body = std::make_shared<Body>(fd, static_cast<std::size_t>(size));
    if (faultIs(FaultKind::CorruptBytes)) body->Corrupt();
    if (faultIs(FaultKind::Truncate)) body->Truncate(plan.fault->keepBytes.value_or(body->size() / 2));
    answer(200, ContentType(*file), body);
}

void ContentServer::RefuseMethod(const httplib::Request& request, httplib::Response& response) {
    auto exchange = std::make_shared<Exchange>(Begin(request), [this](const ServedRequest& r) { Finish(r); });
    response.set_header("Allow", "GET, HEAD");
    Answer(response, 405, "text/plain", std::make_shared<Body>("only GET and HEAD\n"), exchange, false);
}

void ContentServer::Wait(std::chrono::milliseconds delay, unsigned generation) {
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, delay, [&] { return m_stopping || m_faultGeneration != generation; });
}

}  // namespace moon::tools
