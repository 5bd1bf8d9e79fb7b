#pragma once
// The reference peer of the client's game-server protocol, for tests, the demo and
// load tests: it listens on 127.0.0.1 (a game port, and a gateway port when asked),
// issues and resumes sessions, answers heartbeats and game messages as its script
// (Script.h) says, and injects the script's faults. Production runs a real game
// server; nothing here is meant to face the internet.
//
// One io_context is run by options.threads threads; each connection works on its own
// strand (Connection.h). Start() and Stop() belong to the thread that owns the server;
// stats() may be read from any thread while it serves. Events go to options.onEvent
// on the worker threads, one call at a time per connection but concurrently across
// connections. Stop() closes every connection and returns once all work has ended.
//
//   GameServer server({.script = *script, .gatewayPort = 0});
//   auto started = server.Start();
//   Connect("127.0.0.1", server.port());

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game-server/Script.h"
#include "game-server/ServerContext.h"

namespace moon::tools::game {

struct GameServerOptions {
    GameScript script{};
    int port = 0;                     // 0: a free port the system picks
    std::optional<int> gatewayPort{};  // empty: no gateway; 0: a free port
    int threads = 0;                  // 0: one per core
    // Called on the worker threads; Frame, Heartbeat and Push events only with `traffic`.
    std::function<void(const ServerEvent&)> onEvent{};
    bool traffic = false;
};

class GameServer {
public:
    static constexpr const char* HOST = "127.0.0.1";

    explicit GameServer(GameServerOptions options);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Binds the ports and starts serving; or why not (a port taken, no wire table in
    // the build configuration, already started).
    [[nodiscard]] std::expected<void, std::string> Start();
    void Stop();

    [[nodiscard]] int port() const { return m_port; }
    // 0 without a gateway.
    [[nodiscard]] int gatewayPort() const { return m_gatewayPort; }
    [[nodiscard]] GameServerStats stats() const;

private:
    struct Running;

    GameServerOptions m_options;
    std::shared_ptr<ServerContext> m_context;
    std::unique_ptr<Running> m_running;
    int m_port = 0;
    int m_gatewayPort = 0;
};

}  // namespace moon::tools::game
