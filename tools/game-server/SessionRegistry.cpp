/*
 * Issues sessions and carries each one from connection to connection. Create gives a session its
 * first owner, Received and Sent refuse any other owner number, and Resume moves the ownership and
 * returns the frames to replay. The registry's mutex guards its map and each session has its own.
 */
#include "game-server/SessionRegistry.h"

namespace moon::tools::game {

Session::Session(const Guid& guid, std::int32_t sequence, std::size_t keepFrames, std::uint64_t owner)
    : m_guid(guid), m_keepFrames(keepFrames), m_owner(owner), m_lastReceived(sequence) {}

bool Session::Received(std::uint64_t owner, std::int32_t sequence) {
    std::lock_guard lock(m_mutex);
    if (owner != m_owner) return false;
    m_lastReceived = sequence;
    return true;
}

bool Session::Sent(std::uint64_t owner, const Bytes& frame) {
    std::lock_guard lock(m_mutex);
    if (owner != m_owner) return false;
    // An uncounted frame may still be written, but gets no number and is never replayed. The frame
    // needs at least 2 bytes, which subspan skips.
    if (!Counted(std::span(frame).subspan(2))) return true;
    ++m_sentCount;
    m_kept.push_back(frame);
    // With m_keepFrames at 3, five counted frames leave numbers 3, 4 and 5; at 0 nothing is kept.
    if (m_kept.size() > m_keepFrames) m_kept.pop_front();
    return true;
}

std::expected<Resumption, std::string> Session::Resume(std::uint64_t owner, std::int64_t receivedCount) {
    std::lock_guard lock(m_mutex);
    if (receivedCount < 0 || static_cast<std::uint64_t>(receivedCount) > m_sentCount) {
        return std::unexpected("the client counts " + std::to_string(receivedCount) + " frames received, the session " +
                               "sent " + std::to_string(m_sentCount));
    }
    // The check above keeps this from wrapping below zero. With 10 sent and 7 received, 3 are
    // missed, and the last 3 kept frames are numbers 8 to 10.
    const std::uint64_t missed = m_sentCount - static_cast<std::uint64_t>(receivedCount);
    if (missed > m_kept.size()) {
        return std::unexpected("the client missed " + std::to_string(missed) + " frames, only the last " +
                               std::to_string(m_kept.size()) + " are kept");
    }
    // Ownership moves only after both checks, so a refused reconnect leaves the session with its
    // present owner.
    m_owner = owner;
    Resumption resumption{.lastReceived = m_lastReceived};
    resumption.replay.assign(m_kept.end() - static_cast<std::ptrdiff_t>(missed), m_kept.end());
    return resumption;
}

void Session::Release(std::uint64_t owner) {
    std::lock_guard lock(m_mutex);
    // A connection that closes after another has resumed the session must not release it from the
    // new owner.
    if (owner == m_owner) m_owner = 0;
}

std::uint64_t Session::sentCount() const {
    std::lock_guard lock(m_mutex);
    return m_sentCount;
}

std::shared_ptr<Session> SessionRegistry::Create(std::int32_t sequence, std::size_t keepFrames, std::uint64_t owner) {
    std::lock_guard lock(m_mutex);
    Guid guid{};
    // 128 random bits do not collide in practice; the loop keeps that a certainty.
    do {
        for (std::size_t i = 0; i < guid.size(); i += 4) {
            // Each 32-bit draw fills four bytes, lowest first: 0x11223344 is stored as 44 33 22
            // 11.
            const std::uint32_t bits = m_entropy();
            for (std::size_t b = 0; b < 4; ++b) guid[i + b] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
    } while (m_sessions.contains(guid));
    auto session = std::make_shared<Session>(guid, sequence, keepFrames, owner);
    m_sessions.emplace(guid, session);
    return session;
}

std::shared_ptr<Session> SessionRegistry::Find(const Guid& guid) const {
    std::lock_guard lock(m_mutex);
    auto found = m_sessions.find(guid);
    return found == m_sessions.end() ? nullptr : found->second;
}

std::size_t SessionRegistry::size() const {
    std::lock_guard lock(m_mutex);
    return m_sessions.size();
}

std::uint64_t SessionRegistry::sentCount() const {
    std::lock_guard lock(m_mutex);
    std::uint64_t sum = 0;
    // Takes each session's lock while holding the registry's; a session method that called back
    // into the registry could deadlock.
    for (const auto& [guid, session] : m_sessions) sum += session->sentCount();
    return sum;
}

}  // namespace moon::tools::game
