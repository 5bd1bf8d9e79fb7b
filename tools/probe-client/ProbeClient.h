#pragma once
// A developer's tool's end of the remote monitor (probe-client and the monitor's
// tests): connects to "ws://host:port/lua" with this start's access token, pushes tasks
// piece by piece (each piece waits for the monitor's "90@" acknowledgement, as the
// monitor expects) and reads what the monitor sends as lines, each ending in the
// delimiter it ends with on the wire. Acknowledgements are counted, not handed out as
// lines.
//
// One connection per client, used from one thread. Every wait has a bound: a wait that
// passes it answers an error, and the connection stays usable.
//
//   auto client = ProbeClient::Connect({.url = "ws://127.0.0.1:51996/lua", .token = token});
//   auto reply = (*client)->Run("Lua/probe@test.lua", "return 1 + 1", 5s);  // "03@ 2 " + delimiter

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "probe/ProbeWire.h"

namespace moon::tools {

struct ProbeClientOptions {
    std::string url{};     // "ws://host:port/path", a query allowed
    std::string token{};   // added as the "token" query parameter; empty: none
    std::string origin{};  // an Origin header, as a browser sends; empty: none
    std::string host{};    // the Host header instead of the URL's host and port; empty: the URL's
    std::chrono::milliseconds timeout{10'000};  // for the connection and each acknowledgement
};

class ProbeClient {
public:
    // The connection, or why not: the monitor's refusal as "HTTP <status>: <reason>", or
    // the network's error.
    [[nodiscard]] static std::expected<std::unique_ptr<ProbeClient>, std::string> Connect(ProbeClientOptions options);
    ~ProbeClient();
    ProbeClient(const ProbeClient&) = delete;
    ProbeClient& operator=(const ProbeClient&) = delete;

    // Sends one message as it stands and waits for its acknowledgement.
    [[nodiscard]] std::expected<void, std::string> SendMessage(std::string_view message);
    // Sends a task under a new task id in pieces of at most `pieceSize` bytes.
    [[nodiscard]] std::expected<void, std::string> SendTask(std::string_view command, std::string_view path,
                                                           std::string_view payload,
                                                           std::size_t pieceSize = probe::MAX_PIECE_SIZE);
    // "--log=<mode>", or "--log" alone for none.
    [[nodiscard]] std::expected<void, std::string> SetLogMode(std::optional<std::string_view> mode);

    // Pushes `code` as the file `path` and answers the run's reply line ("03@…" or
    // "00@…"); the lines that come before it go to `onLine`.
    [[nodiscard]] std::expected<std::string, std::string> Run(
        std::string_view path, std::string_view code, std::chrono::milliseconds timeout,
        const std::function<void(const std::string&)>& onLine = {});

    // The next line with its delimiter; an error when none came within `timeout` or the
    // connection is closed (the error then says so: see closed()).
    [[nodiscard]] std::expected<std::string, std::string> NextLine(std::chrono::milliseconds timeout);
    [[nodiscard]] bool closed() const;

    // Acknowledgements received so far.
    [[nodiscard]] int acknowledgements() const;
    // The next task's id.
    [[nodiscard]] std::string NewTaskId();

private:
    struct Impl;
    explicit ProbeClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace moon::tools
