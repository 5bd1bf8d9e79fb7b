#pragma once
// One client's TCP connection to the game server, from accept to close. On the
// gateway port it first answers the client's gateway request (whatever the first read
// brings) with the script's three raw bytes; from then on, and from the start on the
// game port, it expects a connect or reconnect handshake under sequence number 0 and
// then game frames numbered on from the session's sequence, answering each as the
// script says. Heartbeats are answered with a pong at any point.
//
// A client is outside input: anything that is not the next frame it should send (a bad
// length, a verify field that does not add up, an unknown session, a client that
// stops reading while its answers pile up) is reported and closes the connection;
// nothing a client sends can take more than one frame's worth of buffer. All of its
// work runs on its own strand, so it needs no lock of its own; Stop() may be called
// from any thread. Pending operations hold it alive through shared_from_this.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <span>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "engine/Bytes.h"
#include "game-server/ServerContext.h"
#include "game-server/SessionRegistry.h"
#include "game-server/UpstreamReader.h"

namespace moon::tools::game {

enum class Entry {
    Game,     // the game port: a handshake first
    Gateway,  // the gateway port: a gateway request, then as the game port
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // Bytes waiting to be written beyond which a client counts as not reading.
    static constexpr std::size_t MAX_QUEUED_BYTES = 4 * 1024 * 1024;

    Connection(boost::asio::ip::tcp::socket socket, Entry entry, std::shared_ptr<ServerContext> context);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Starts reading; once, right after the accept.
    void Start();
    // Closes the connection from any thread (the server stopping).
    void Stop();

private:
    enum class Phase { Gateway, Handshake, InSession, Closed };
    struct Outgoing {
        Bytes bytes;
        std::chrono::steady_clock::time_point due;
    };

    void Read();
    void OnRead(const boost::system::error_code& error, std::size_t size);
    void AnswerGateway(std::span<const std::uint8_t> request);
    void HandleFrames();
    void Handshake(const Bytes& payload);
    void Connect();
    void Reconnect(std::span<const std::uint8_t> payload);
    void GameFrame(const Bytes& payload);
    void SchedulePush();
    void Push(const boost::system::error_code& error);

    enum class Delivery { Write, LogOnly };
    // Logs a game frame in the session (for replay) and, unless LogOnly, writes it;
    // false when the session has moved to another connection, which closes this one.
    bool SendFrame(Bytes frame, Delivery delivery);
    void Write(Bytes bytes);
    void Pump();
    // Writes the due entries from the front in one write (no split writes configured).
    void WriteDue();
    // Closes once, reporting `kind` (Close, Drop or Refuse) with `why`.
    void Close(EventKind kind, const std::string& why);

    const std::shared_ptr<ServerContext> m_context;
    const std::uint64_t m_number;
    boost::asio::ip::tcp::socket m_socket;
    boost::asio::steady_timer m_writeTimer;
    boost::asio::steady_timer m_pushTimer;
    Phase m_phase;

    std::array<std::uint8_t, 4096> m_chunk{};
    UpstreamReader m_reader;

    std::shared_ptr<Session> m_session;
    std::int32_t m_sequence = 0;  // the last game frame's sequence number
    int m_framesHandled = 0;      // game frames on this connection
    int m_pushesLeft = 0;         // when the script's push has `times`
    std::mt19937_64 m_random;

    std::deque<Outgoing> m_queue;
    std::size_t m_queuedBytes = 0;
    std::size_t m_writtenOfFront = 0;  // bytes of the front entry already written
    std::chrono::steady_clock::time_point m_nextPiece{};  // split writes pause until then
    bool m_writing = false;  // a write or a wait for the front entry is in progress
    // The entries from the front that the write in progress takes whole: without split
    // writes every frame already due goes out in one write, as a busy server's would.
    static constexpr std::size_t MAX_GATHERED = 64;
    std::array<boost::asio::const_buffer, MAX_GATHERED> m_gathered;
    std::size_t m_gatheredCount = 0;
};

}  // namespace moon::tools::game
