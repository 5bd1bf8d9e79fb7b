/*
 * Backs the state that the connections of one server share. One mutex guards the random generator,
 * the stop flag and the list of open connections; the script never changes, the counters are
 * atomic and the session registry locks itself, so those are used without it. A connection is
 * listed from Track to Untrack, and BeginStop hands back the listed ones that are still alive.
 */
#include "game-server/ServerContext.h"

namespace moon::tools::game {

std::string_view ToString(EventKind kind) {
    switch (kind) {
        case EventKind::Accept: return "accept";
        case EventKind::Gateway: return "gateway";
        case EventKind::Connect: return "connect";
        case EventKind::Resume: return "resume";
        case EventKind::Frame: return "frame";
        case EventKind::Heartbeat: return "heartbeat";
        case EventKind::Push: return "push";
        case EventKind::Drop: return "drop";
        case EventKind::Refuse: return "refuse";
        case EventKind::Close: return "close";
    }
    return "?";
}

ServerContext::ServerContext(GameScript script, std::function<void(const ServerEvent&)> onEvent, bool traffic)
    : m_script(std::move(script)), m_onEvent(std::move(onEvent)), m_traffic(traffic) {
    if (m_script.seed) {
        m_random.seed(*m_script.seed);
    } else {
        std::random_device entropy;
        // Each draw gives 32 bits; the first is widened to 64 before the shift, or its bits would
        // be lost.
        m_random.seed(std::uint64_t{entropy()} << 32 | entropy());
    }
}

GameServerStats ServerContext::stats() const {
    // The values are read one after another while connections keep running, so they need not all
    // belong to the same instant.
    return {.connections = counters.connections,
            .gatewayConnections = counters.gatewayConnections,
            .sessions = m_sessions.size(),
            .resumed = counters.resumed,
            .framesIn = counters.framesIn,
            .framesOut = counters.framesOut,
            .framesCounted = m_sessions.sentCount(),
            .heartbeats = counters.heartbeats,
            .dropped = counters.dropped,
            .refused = counters.refused};
}

bool ServerContext::Reports(EventKind kind) const {
    if (!m_onEvent) return false;
    const bool traffic = kind == EventKind::Frame || kind == EventKind::Heartbeat || kind == EventKind::Push;
    return !traffic || m_traffic;
}

std::int32_t ServerContext::StartSequence() {
    if (m_script.startSequence) return *m_script.startSequence;
    // Every draw changes the generator's state, so draws from different threads must take turns.
    std::lock_guard lock(m_mutex);
    return std::uniform_int_distribution<std::int32_t>(1, 1000)(m_random);
}

std::uint64_t ServerContext::ConnectionSeed() {
    std::lock_guard lock(m_mutex);
    return m_random();
}

void ServerContext::Track(std::uint64_t number, const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(m_mutex);
    m_open[number] = connection;
}

void ServerContext::Untrack(std::uint64_t number) {
    std::lock_guard lock(m_mutex);
    m_open.erase(number);
}

std::vector<std::shared_ptr<Connection>> ServerContext::BeginStop() {
    std::lock_guard lock(m_mutex);
    // The flag is set under the same lock that copies the list: a connection tracked too late to
    // be returned finds stopping() true if it asks after Track.
    m_stopping = true;
    std::vector<std::shared_ptr<Connection>> open;
    for (const auto& [number, connection] : m_open) {
        // The list holds weak pointers and keeps no connection alive; expired ones are skipped,
        // and the returned pointers keep the rest alive for the caller.
        if (auto alive = connection.lock()) open.push_back(std::move(alive));
    }
    return open;
}

bool ServerContext::stopping() const {
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

}  // namespace moon::tools::game
