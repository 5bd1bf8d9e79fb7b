#include "game-server/Connection.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "game-server/Downstream.h"
#include "game-server/Hex.h"
#include "net/CProto.h"

namespace moon::tools::game {

namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

// The type byte, the client's received count (bytes 1 to 4) and the session guid (bytes 5 to 20):
// 21 bytes.
constexpr std::size_t RECONNECT_PAYLOAD = 1 + 4 + 16;

std::string GuidText(const Guid& guid) { return ToHex(guid); }

}  // namespace

// Members are initialised in the order the class declares them, so m_context has to be declared
// ahead of m_number and m_random, which call through it, and m_socket ahead of the two timers,
// which use its executor.
Connection::Connection(asio::ip::tcp::socket socket, Entry entry, std::shared_ptr<ServerContext> context)
    : m_context(std::move(context)),
      m_number(m_context->NextConnectionNumber()),
      m_socket(std::move(socket)),
      m_writeTimer(m_socket.get_executor()),
      m_pushTimer(m_socket.get_executor()),
      m_phase(entry == Entry::Gateway ? Phase::Gateway : Phase::Handshake),
      m_random(m_context->ConnectionSeed()) {
    ++m_context->counters.connections;
    if (entry == Entry::Gateway) ++m_context->counters.gatewayConnections;
}

Connection::~Connection() { m_context->Untrack(m_number); }

// Needs a shared_ptr that already owns the connection, so it cannot be called from the
// constructor.
void Connection::Start() {
    asio::dispatch(m_socket.get_executor(), [self = shared_from_this()] {
        self->m_context->Track(self->m_number, self);
        // Checked after Track, so a stop that began before this connection was listed is still
        // noticed here.
        if (self->m_context->stopping()) {
            self->Close(EventKind::Close, "the server is stopping");
            return;
        }
        boost::system::error_code ignored;
        // Small frames go out at once, and split writes really leave as separate pieces.
        self->m_socket.set_option(asio::ip::tcp::no_delay(true), ignored);
        // The peer may already be gone; the error_code overload then gives an empty endpoint
        // instead of throwing.
        self->m_context->Report(self->m_number, EventKind::Accept, [&] {
            auto peer = self->m_socket.remote_endpoint(ignored);
            return std::string(self->m_phase == Phase::Gateway ? "gateway" : "game") + " port, from " +
                   peer.address().to_string() + ":" + std::to_string(peer.port());
        });
        self->Read();
    });
}

// Posted to the socket's executor, where the connection's other handlers run, instead of closing
// from the caller's thread. Harmless on a closed connection, as Close returns at once.
void Connection::Stop() {
    asio::post(m_socket.get_executor(),
               [self = shared_from_this()] { self->Close(EventKind::Close, "the server is stopping"); });
}

// One read is pending at a time, as each fills the same m_chunk; OnRead asks for the next only
// after the bytes are used.
void Connection::Read() {
    m_socket.async_read_some(asio::buffer(m_chunk),
                             [self = shared_from_this()](const boost::system::error_code& error, std::size_t size) {
                                 self->OnRead(error, size);
                             });
}

void Connection::OnRead(const boost::system::error_code& error, std::size_t size) {
    // Close makes a pending read finish with an error, which must not be reported as a second
    // ending.
    if (m_phase == Phase::Closed) return;
    if (error) {
        const bool byClient = error == asio::error::eof || error == asio::error::connection_reset;
        Close(EventKind::Close, byClient ? "by the client" : "read failed: " + error.message());
        return;
    }
    const std::span<const std::uint8_t> received(m_chunk.data(), size);
    if (m_phase == Phase::Gateway) {
        AnswerGateway(received);
    } else {
        m_reader.Append(received);
        HandleFrames();
    }
    if (m_phase != Phase::Closed) Read();
}

void Connection::AnswerGateway(std::span<const std::uint8_t> request) {
    // The gateway request is built by the game's scripts in a form of their own; the
    // first read is taken as all of it, as the client sends nothing more until it has
    // the answer.
    m_context->Report(m_number, EventKind::Gateway,
                      [&] { return std::to_string(request.size()) + " bytes: " + ToHex(request); });
    const auto& reply = m_context->script().gatewayReply;
    // An empty reply writes nothing, yet the connection still moves on to the handshake.
    Write(Bytes(reply.begin(), reply.end()));
    m_phase = Phase::Handshake;
}

// One read may bring several frames or part of one, so this loops until the reader has no whole
// frame left; the rest waits for the next Append. The phase is looked at again for each frame, so
// a game frame that arrives together with the connect request is already treated as part of the
// session.
void Connection::HandleFrames() {
    while (m_phase == Phase::Handshake || m_phase == Phase::InSession) {
        std::int32_t expected = 0;
        if (m_phase == Phase::InSession) {
            // At 2147483647 the addition below would overflow a signed integer, which is
            // undefined.
            if (m_sequence == std::numeric_limits<std::int32_t>::max()) {
                Close(EventKind::Refuse, "the session has used up its sequence numbers");
                return;
            }
            // m_sequence is the last number accepted: a session that starts at 700 expects 701
            // first, and GameFrame then moves m_sequence to 701.
            expected = m_sequence + 1;
        }
        Upstream next = m_reader.Next(expected);
        switch (next.kind) {
            case UpstreamKind::None: return;
            case UpstreamKind::Bad: Close(EventKind::Refuse, next.problem); return;
            case UpstreamKind::Heartbeat:
                // A heartbeat leaves m_sequence alone, and its answer skips SendFrame, so it is
                // not kept for replay.
                ++m_context->counters.heartbeats;
                m_context->Report(m_number, EventKind::Heartbeat, [] { return std::string("answered"); });
                Write(PongFrame());
                break;
            case UpstreamKind::Frame:
                if (m_phase == Phase::Handshake) {
                    Handshake(next.payload);
                } else {
                    GameFrame(next.payload);
                }
                break;
        }
    }
}

// Both requests start with the same type byte; the length tells them apart, 1 byte against 21.
void Connection::Handshake(const Bytes& payload) {
    if (payload.size() == 1 && payload[0] == CONNECT_TYPE) {
        Connect();
    } else if (payload.size() == RECONNECT_PAYLOAD && payload[0] == CONNECT_TYPE) {
        Reconnect(payload);
    } else {
        Close(EventKind::Refuse, "a first frame that is neither a connect nor a reconnect request: " + ToHex(payload));
    }
}

void Connection::Connect() {
    const GameScript& script = m_context->script();
    // The same starting number goes to the session and into the reply, so both ends count from one
    // value.
    m_sequence = m_context->StartSequence();
    m_session = m_context->sessions().Create(m_sequence, script.keepFrames, m_number);
    m_phase = Phase::InSession;
    m_context->Report(m_number, EventKind::Connect, [&] {
        return "session " + GuidText(m_session->guid()) + ", sequence " + std::to_string(m_sequence);
    });
    Write(ConnectReply(m_session->guid(), m_sequence));
    // Written directly, not through SendFrame, so these bytes are not recorded in the session and
    // a reconnect does not replay them.
    if (!script.garbageAfterConnect.empty()) Write(script.garbageAfterConnect);
    SchedulePush();
}

// Relies on Handshake having checked the length: the fixed offsets and the 16-byte copy into guid
// have no check of their own.
void Connection::Reconnect(std::span<const std::uint8_t> payload) {
    const std::int32_t receivedCount = moon::Client::CProto::Int32FromBytes(&payload[1]);
    Guid guid{};
    std::copy(payload.begin() + 5, payload.end(), guid.begin());
    auto session = m_context->sessions().Find(guid);
    if (!session) {
        Close(EventKind::Refuse, "a reconnect to session " + GuidText(guid) + ", which this server never issued");
        return;
    }
    auto resumption = session->Resume(m_number, receivedCount);
    if (!resumption) {
        Close(EventKind::Refuse, "cannot resume session " + GuidText(guid) + ": " + resumption.error());
        return;
    }
    // Set only once Resume has succeeded, so a refused reconnect closes without releasing a
    // session it never held.
    m_session = std::move(session);
    // Counting goes on where the session stopped: with 705 received last, the client's next frame
    // must be 706.
    m_sequence = resumption->lastReceived;
    m_phase = Phase::InSession;
    ++m_context->counters.resumed;
    m_context->Report(m_number, EventKind::Resume, [&] {
        return "session " + GuidText(guid) + ", sequence " + std::to_string(m_sequence) + ", replaying " +
               std::to_string(resumption->replay.size()) + " frame(s) after the client's " +
               std::to_string(receivedCount);
    });
    Write(ReconnectReply(m_sequence));
    // These frames are already in the session's log, so they go straight to Write; SendFrame would
    // record them again. The queue keeps them behind the reconnect reply.
    for (auto& frame : resumption->replay) {
        ++m_context->counters.framesOut;
        Write(std::move(frame));
    }
    const GameScript& script = m_context->script();
    if (!script.garbageAfterConnect.empty()) Write(script.garbageAfterConnect);
    SchedulePush();
}

void Connection::GameFrame(const Bytes& payload) {
    // Raised first, so the session is told this frame's own number.
    ++m_sequence;
    if (!m_session->Received(m_number, m_sequence)) {
        Close(EventKind::Close, "its session was resumed on another connection");
        return;
    }
    ++m_context->counters.framesIn;
    // Counts frames on this connection, not in the session: with dropAfterFrames at 3, the third
    // frame here triggers the drop, and a resumed connection counts afresh.
    ++m_framesHandled;
    m_context->Report(m_number, EventKind::Frame, [&] {
        return "sequence " + std::to_string(m_sequence) + ", " + std::to_string(payload.size()) +
               " bytes: " + ToHex(payload);
    });
    const GameScript& script = m_context->script();
    // The draw lies in [0, 1), so a probability of 1 drops at the first frame; at 0 no number is
    // drawn.
    const bool drop = (script.dropAfterFrames && m_framesHandled >= *script.dropAfterFrames) ||
                      (script.dropProbability > 0.0 &&
                       std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < script.dropProbability);
    // A dropped connection loses the answers in flight, as a real one does: they are
    // logged for replay, never written.
    const auto delivery = drop ? Delivery::LogOnly : Delivery::Write;
    const auto answers = script.Answer(payload);
    for (const auto& answer : answers) {
        if (!SendFrame(DownstreamFrame(answer), delivery)) return;
    }
    // Comes after the loop, as every answer must be in the session's log before Close releases the
    // session.
    if (drop) {
        ++m_context->counters.dropped;
        Close(EventKind::Drop, "after " + std::to_string(m_framesHandled) + " game frame(s), " +
                                   std::to_string(answers.size()) + " answer(s) left for a reconnect");
    }
}

void Connection::SchedulePush() {
    const auto& push = m_context->script().push;
    if (!push) return;
    // Without a limit the 0 is never consulted, as Push tests push.times first.
    m_pushesLeft = push->times.value_or(0);
    m_pushTimer.expires_after(push->every);
    m_pushTimer.async_wait([self = shared_from_this()](const boost::system::error_code& error) { self->Push(error); });
}

void Connection::Push(const boost::system::error_code& error) {
    // The phase is tested as well as the error, since a timer that had already expired when Close
    // cancelled it still arrives without one.
    if (error || m_phase != Phase::InSession) return;
    const PushFrame& push = *m_context->script().push;
    if (!SendFrame(DownstreamFrame(push.frame), Delivery::Write)) return;
    m_context->Report(m_number, EventKind::Push,
                      [&] { return std::to_string(push.frame.size()) + " bytes: " + ToHex(push.frame); });
    // With times at 3 the count goes 2, 1, 0, and the third push is the last.
    if (push.times && --m_pushesLeft <= 0) return;
    // From the last due time, so pushes keep their cadence however late a tick runs.
    m_pushTimer.expires_at(m_pushTimer.expiry() + push.every);
    m_pushTimer.async_wait([self = shared_from_this()](const boost::system::error_code& next) { self->Push(next); });
}

// Records the frame in the session before it is queued, so a frame lost with the connection can
// still be replayed. False means another connection has taken over the session and this one is now
// closed; callers must stop there.
bool Connection::SendFrame(Bytes frame, Delivery delivery) {
    if (!m_session->Sent(m_number, frame)) {
        Close(EventKind::Close, "its session was resumed on another connection");
        return false;
    }
    if (delivery == Delivery::Write) {
        ++m_context->counters.framesOut;
        Write(std::move(frame));
    }
    return true;
}

void Connection::Write(Bytes bytes) {
    if (m_phase == Phase::Closed || bytes.empty()) return;
    m_queuedBytes += bytes.size();
    // The delay runs from the moment of queueing, so it does not add up: with 50 ms, buffers
    // queued at 0 and 10 ms are due at 50 and 60.
    m_queue.push_back({std::move(bytes), Clock::now() + m_context->script().delay});
    if (m_queuedBytes > MAX_QUEUED_BYTES) {
        Close(EventKind::Refuse, "the client reads nothing: " + std::to_string(m_queuedBytes) + " bytes wait");
        return;
    }
    Pump();
}

void Connection::Pump() {
    if (m_writing || m_phase == Phase::Closed || m_queue.empty()) return;
    const Outgoing& front = m_queue.front();
    const auto due = std::max(front.due, m_nextPiece);
    m_writing = true;
    if (due > Clock::now()) {
        m_writeTimer.expires_at(due);
        m_writeTimer.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            self->m_writing = false;
            if (!error) self->Pump();
        });
        return;
    }
    const auto& split = m_context->script().split;
    if (!split) {
        WriteDue();
        return;
    }
    std::size_t piece = std::min(front.bytes.size() - m_writtenOfFront, split->bytes);
    asio::async_write(m_socket, asio::buffer(front.bytes.data() + m_writtenOfFront, piece),
                      [self = shared_from_this()](const boost::system::error_code& error, std::size_t written) {
                          self->m_writing = false;
                          if (self->m_phase == Phase::Closed) return;
                          if (error) {
                              self->Close(EventKind::Close, "write failed: " + error.message());
                              return;
                          }
                          self->m_writtenOfFront += written;
                          if (self->m_writtenOfFront == self->m_queue.front().bytes.size()) {
                              self->m_queuedBytes -= self->m_queue.front().bytes.size();
                              self->m_queue.pop_front();
                              self->m_writtenOfFront = 0;
                          }
                          const auto& split = self->m_context->script().split;
                          if (split) self->m_nextPiece = Clock::now() + split->pause;
                          self->Pump();
                      });
}

void Connection::WriteDue() {
    const auto now = Clock::now();
    m_gatheredCount = 0;
    for (const Outgoing& entry : m_queue) {
        if (entry.due > now || m_gatheredCount == MAX_GATHERED) break;
        m_gathered[m_gatheredCount++] = asio::buffer(entry.bytes);
    }
    asio::async_write(m_socket, std::span(m_gathered.data(), m_gatheredCount),
                      [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                          self->m_writing = false;
                          if (self->m_phase == Phase::Closed) return;
                          if (error) {
                              self->Close(EventKind::Close, "write failed: " + error.message());
                              return;
                          }
                          for (std::size_t i = 0; i < self->m_gatheredCount; ++i) {
                              self->m_queuedBytes -= self->m_queue.front().bytes.size();
                              self->m_queue.pop_front();
                          }
                          self->Pump();
                      });
}

// The first call wins, and its reason is the one reported. The phase changes before anything else,
// so handlers still to come find it closed. Cancelling the timers makes their handlers finish
// early and let go of the connection.
void Connection::Close(EventKind kind, const std::string& why) {
    if (m_phase == Phase::Closed) return;
    m_phase = Phase::Closed;
    if (kind == EventKind::Refuse) ++m_context->counters.refused;
    m_context->Report(m_number, kind, [&] { return why; });
    boost::system::error_code ignored;
    m_socket.close(ignored);
    m_writeTimer.cancel();
    m_pushTimer.cancel();
    m_queue.clear();
    m_queuedBytes = 0;
    // A connection closed before its handshake succeeded has no session to release.
    if (m_session) m_session->Release(m_number);
}

}  // namespace moon::tools::game
