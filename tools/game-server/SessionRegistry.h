#pragma once
// The game sessions the server has issued, by guid, and what each one needs to resume
// on a new connection: the last sequence number received, and the frames sent that the
// client counts, numbered from 1 and kept (the newest `keepFrames` of them) to replay.
//
// A session belongs to one connection at a time, named by its connection number. A
// reconnect hands it to the new connection at once, whether or not the old one has
// noticed its loss; from then on the old connection's receives and sends are refused,
// so it closes and the two never interleave frames of one session. Every method may
// be called from any thread; a session guards its own state. Sessions stay until the
// server stops, so a client may come back at any time.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "engine/Bytes.h"
#include "game-server/Downstream.h"

namespace moon::tools::game {

// What a reconnect resumes from: the sequence number to reply with, and the frames the
// client missed, whole downstream frames in the order first sent.
struct Resumption {
    std::int32_t lastReceived = 0;
    std::vector<Bytes> replay{};
};

class Session {
public:
    Session(const Guid& guid, std::int32_t sequence, std::size_t keepFrames, std::uint64_t owner);

    [[nodiscard]] const Guid& guid() const { return m_guid; }

    // Notes a game frame received under `sequence`; false when `owner` no longer holds
    // the session.
    [[nodiscard]] bool Received(std::uint64_t owner, std::int32_t sequence);
    // Logs a downstream frame about to be written, numbered when the client counts
    // it; false (nothing logged) when `owner` no longer holds the session.
    [[nodiscard]] bool Sent(std::uint64_t owner, const Bytes& frame);
    // Hands the session to `owner`, a connection whose client has counted
    // `receivedCount` frames; or why not (it counts frames never sent, or frames it
    // missed are no longer kept).
    [[nodiscard]] std::expected<Resumption, std::string> Resume(std::uint64_t owner, std::int64_t receivedCount);
    // The connection `owner` has closed; the session waits for a reconnect.
    void Release(std::uint64_t owner);

    // Counted frames sent since the session began.
    [[nodiscard]] std::uint64_t sentCount() const;

private:
    const Guid m_guid;
    const std::size_t m_keepFrames;
    mutable std::mutex m_mutex;
    std::uint64_t m_owner;  // 0: none
    std::int32_t m_lastReceived;
    std::uint64_t m_sentCount = 0;
    std::deque<Bytes> m_kept;  // the last counted frames, numbers m_sentCount - size() + 1 … m_sentCount
};

class SessionRegistry {
public:
    // A new session under a fresh random guid from the operating system, held by
    // `owner` and starting from `sequence`.
    [[nodiscard]] std::shared_ptr<Session> Create(std::int32_t sequence, std::size_t keepFrames, std::uint64_t owner);
    // The session of `guid`, or nothing when this server never issued it.
    [[nodiscard]] std::shared_ptr<Session> Find(const Guid& guid) const;
    [[nodiscard]] std::size_t size() const;
    // Counted frames sent, summed over every session.
    [[nodiscard]] std::uint64_t sentCount() const;

private:
    mutable std::mutex m_mutex;
    std::random_device m_entropy;
    std::map<Guid, std::shared_ptr<Session>> m_sessions;
};

}  // namespace moon::tools::game
