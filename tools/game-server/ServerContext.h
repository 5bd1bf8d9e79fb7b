#pragma once
// What every connection of one game server shares: the script, the sessions, the
// counters, the event sink, the random numbers of the script's faults, and the list of
// open connections that Stop() closes. Connections run on many threads at once; every
// member is safe to use from any of them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game-server/Script.h"
#include "game-server/SessionRegistry.h"

namespace moon::tools::game {

class Connection;

enum class EventKind {
    Accept,     // a client connected to the game port or the gateway port
    Gateway,    // a gateway request answered
    Connect,    // a new session issued
    Resume,     // a session resumed by a reconnect, its missed frames replayed
    Frame,      // a game frame received (traffic)
    Heartbeat,  // a heartbeat answered (traffic)
    Push,       // a pushed frame sent (traffic)
    Drop,       // a connection dropped by the script's faults
    Refuse,     // a connection closed for what its client sent
    Close,      // a connection closed by its client or the server
};

// "accept", "gateway", … as the log lines show them.
[[nodiscard]] std::string_view ToString(EventKind kind);

struct ServerEvent {
    std::uint64_t connection = 0;  // numbered from 1 in order of arrival
    EventKind kind = EventKind::Accept;
    std::string text{};
};

// Counts since the server started.
struct GameServerStats {
    std::uint64_t connections = 0;         // accepted on either port
    std::uint64_t gatewayConnections = 0;  // accepted on the gateway port
    std::uint64_t sessions = 0;            // issued by connect handshakes
    std::uint64_t resumed = 0;             // reconnect handshakes that resumed a session
    std::uint64_t framesIn = 0;            // game frames received
    std::uint64_t framesOut = 0;           // game frames written: answers, pushes, replays
    std::uint64_t framesCounted = 0;       // frames the clients should count: every session's sentCount
    std::uint64_t heartbeats = 0;          // heartbeats answered
    std::uint64_t dropped = 0;             // connections dropped by the script
    std::uint64_t refused = 0;             // connections closed for bad input
};

class ServerContext {
public:
    struct Counters {
        std::atomic<std::uint64_t> connections{0};
        std::atomic<std::uint64_t> gatewayConnections{0};
        std::atomic<std::uint64_t> resumed{0};
        std::atomic<std::uint64_t> framesIn{0};
        std::atomic<std::uint64_t> framesOut{0};
        std::atomic<std::uint64_t> heartbeats{0};
        std::atomic<std::uint64_t> dropped{0};
        std::atomic<std::uint64_t> refused{0};
    };

    // `traffic`: whether the per-frame events (Frame, Heartbeat, Push) are reported;
    // a load test does not pay for texts nobody reads.
    ServerContext(GameScript script, std::function<void(const ServerEvent&)> onEvent, bool traffic);

    [[nodiscard]] const GameScript& script() const { return m_script; }
    [[nodiscard]] SessionRegistry& sessions() { return m_sessions; }
    Counters counters;
    [[nodiscard]] GameServerStats stats() const;

    [[nodiscard]] bool Reports(EventKind kind) const;
    // Calls the sink when it Reports(kind); `text` builds the line's text only then.
    template <typename TextFn>
    void Report(std::uint64_t connection, EventKind kind, TextFn&& text) const {
        if (Reports(kind)) m_onEvent(ServerEvent{.connection = connection, .kind = kind, .text = text()});
    }

    [[nodiscard]] std::uint64_t NextConnectionNumber() { return ++m_connectionNumbers; }
    // The script's start sequence, or a random one from 1 to 1,000.
    [[nodiscard]] std::int32_t StartSequence();
    // A seed for one connection's own generator (its drop decisions).
    [[nodiscard]] std::uint64_t ConnectionSeed();

    void Track(std::uint64_t number, const std::shared_ptr<Connection>& connection);
    void Untrack(std::uint64_t number);
    // From now on new connections close at once; the open ones are returned to close.
    [[nodiscard]] std::vector<std::shared_ptr<Connection>> BeginStop();
    [[nodiscard]] bool stopping() const;

private:
    const GameScript m_script;
    const std::function<void(const ServerEvent&)> m_onEvent;
    const bool m_traffic;
    SessionRegistry m_sessions;
    std::atomic<std::uint64_t> m_connectionNumbers{0};

    mutable std::mutex m_mutex;
    std::mt19937_64 m_random;
    bool m_stopping = false;
    std::map<std::uint64_t, std::weak_ptr<Connection>> m_open;
};

}  // namespace moon::tools::game
