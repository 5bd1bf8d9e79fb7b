#pragma once
// The monitor's WebSocket server (Boost.Beast underneath, kept out of this header):
// listens on one address and port, reads each connection's HTTP upgrade request and
// asks `admit` whether it may go on before the WebSocket handshake, so a refused peer
// gets an HTTP error answer and never a message read. An admitted connection gets its
// own handler from `handlerFor`, called one at a time on the serving thread: OnOpen,
// OnMessage for every whole message, then OnClose or OnError, after which the
// connection is done.
//
// Listen binds on the calling thread; Run serves on the calling thread until Stop,
// which any thread may call. Connections may be sent to and closed from any thread.
// Destroying the server after Run has returned drops every connection without a
// close handshake and calls none of their handlers.

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace moon::probe::detail {

// What the gate sees of an upgrade request.
struct UpgradeRequest {
    std::string target;  // path and query as sent
    std::string host;    // the Host header
    std::optional<std::string> origin;
    std::string tokenHeader;  // the TOKEN_HEADER header; empty when absent
    std::string remote;       // the peer's "address:port"
};

struct Refusal {
    int status = 403;
    std::string reason;
};

class WebSocketConnection {
public:
    virtual ~WebSocketConnection() = default;
    [[nodiscard]] virtual const std::string& id() const = 0;
    // Queues one text message. A connection that is closing or gone drops it, and a
    // peer that lets more than MAX_QUEUED_BYTES pile up is closed.
    virtual void Send(std::string text) = 0;
    // Closes with a policy-violation code once the queued messages are out.
    virtual void Close() = 0;

    static constexpr std::size_t MAX_QUEUED_BYTES = 8 * 1024 * 1024;
};

class WebSocketHandler {
public:
    virtual ~WebSocketHandler() = default;
    virtual void OnOpen() {}
    virtual void OnMessage(std::string_view message) = 0;
    virtual void OnClose() {}
    virtual void OnError(const std::string& /*message*/) {}
};

struct WebSocketServerOptions {
    std::string host;  // a numeric address
    int port = 0;      // 0: a free port the system picks
    std::size_t maxMessageSize = 0;
    // The refusal of an upgrade request, or nothing to let it through.
    std::function<std::optional<Refusal>(const UpgradeRequest&)> admit;
    std::function<std::unique_ptr<WebSocketHandler>(std::shared_ptr<WebSocketConnection>)> handlerFor;
    // Told of every refused request, after its answer is queued.
    std::function<void(const UpgradeRequest&, const Refusal&)> onRefused;
};

class WebSocketServer {
public:
    // The header a tool may carry its access token in.
    static constexpr std::string_view TOKEN_HEADER = "X-Probe-Token";

    // A server bound and listening, or why not (the error's message).
    [[nodiscard]] static std::expected<std::unique_ptr<WebSocketServer>, std::string> Listen(
        WebSocketServerOptions options);
    ~WebSocketServer();
    WebSocketServer(const WebSocketServer&) = delete;
    WebSocketServer& operator=(const WebSocketServer&) = delete;

    [[nodiscard]] int port() const;
    void Run();
    void Stop();

private:
    struct Impl;
    explicit WebSocketServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace moon::probe::detail
