// 1,000 game sessions from this one process against the in-process game server on
// 127.0.0.1 (4 threads), every session's ProtoLayer driven from one frame loop on the
// benchmark's thread, the way a client's main loop drives its one connection:
//   - paced: 60 fps for 8 s, each session sending 10 game messages a second (32 bytes:
//     its number, the message's number, padding) and a heartbeat every 5 s; the server
//     echoes every message and drops a connection after a game frame with the chance
//     that drops about 5% of them over the run. A session whose connection closes
//     resumes it: Close(false), a new connect, DoReconnect. Figures: round trips from
//     the send to the echo's delivery (which waits for the next frame's ReceiveAll, so
//     about one frame is the floor), the frame loop's own work (not its sleep), the
//     sessions held at the end, reconnects attempted and resumed, and downstream frames
//     lost: what the server's sessions sent that a client counts, less what the clients
//     counted after a drain of up to 3 s;
//   - unthrottled: the same sessions, once connected, each keeping 8 messages in flight
//     (one sent for every echo) while the loop runs without a pause for 3 s; against a
//     plain Boost.Asio pair with as many connections, the same frame bytes and window: an
//     echo server on as many threads, and completion-driven clients on one io_context run
//     by this thread (ours also has the socket worker thread for its writes).
// Every session holds two descriptors (its socket and the server's), so RLIMIT_NOFILE is
// raised to its hard limit first. Set MOON_BENCH_ECHO to see the client's log lines.
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "engine/Bytes.h"
#include "engine/Console.h"
#include "game-server/GameServer.h"
#include "net/CProto.h"
#include "net/ProtoLayer.h"
#include "support/Ratio.h"

namespace {

using namespace std::chrono_literals;
using moon::Bytes;
using moon::ProtoLayer;
using moon::Client::CProto;
using moon::tools::game::GameScript;
using moon::tools::game::GameServer;
using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;
using asio::ip::tcp;

constexpr int SESSIONS = 1000;
constexpr int SERVER_THREADS = 4;
constexpr std::size_t PAYLOAD = 32;
constexpr auto FRAME = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
constexpr auto MESSAGE_EVERY = 100ms;
constexpr auto HEARTBEAT_EVERY = 5s;
constexpr auto PACED_RUN = 8s;
constexpr double DROPPED_SHARE = 0.05;
constexpr auto DRAIN_LIMIT = 3s;
// A connect or handshake not answered by then starts over.
constexpr auto HANDSHAKE_LIMIT = 5s;
constexpr auto CONNECT_ALL_LIMIT = 10s;
constexpr auto UNTHROTTLED_RUN = 3s;
constexpr int WINDOW = 8;
// Both ends of every session, and some to spare for the program itself.
constexpr rlim_t DESCRIPTORS_NEEDED = 2 * SESSIONS + 64;

// Raises the soft descriptor limit to the hard one, once; the reason when that is not
// enough for every session, else empty.
const std::string& DescriptorProblem() {
    static const std::string problem = [] {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return "getrlimit(RLIMIT_NOFILE): " + std::string(strerror(errno));
        if (limit.rlim_cur < limit.rlim_max) {
            const rlim_t soft = limit.rlim_cur;
            limit.rlim_cur = limit.rlim_max;
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
                std::fprintf(stderr, "net_load: cannot raise RLIMIT_NOFILE from %llu to its hard limit %llu: %s\n",
                             static_cast<unsigned long long>(soft), static_cast<unsigned long long>(limit.rlim_max),
                             strerror(errno));
                limit.rlim_cur = soft;
            }
        }
        if (limit.rlim_cur >= DESCRIPTORS_NEEDED) return std::string();
        return "RLIMIT_NOFILE allows only " + std::to_string(limit.rlim_cur) + " descriptors (hard limit " +
               std::to_string(limit.rlim_max) + "), " + std::to_string(SESSIONS) + " sessions need " +
               std::to_string(DESCRIPTORS_NEEDED);
    }();
    return problem;
}

// Whether the benchmark can run; skips it with the reason when not.
bool Prepared(benchmark::State& state) {
    if (!DescriptorProblem().empty()) {
        std::fprintf(stderr, "net_load: %s\n", DescriptorProblem().c_str());
        state.SkipWithError(DescriptorProblem().c_str());
        return false;
    }
    // Dropped connections make the client log their socket errors.
    moon::Console::SetEcho(std::getenv("MOON_BENCH_ECHO") != nullptr);
    return true;
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Percentile(std::vector<double> samples, double share) {
    if (samples.empty()) return 0;
    const auto at = samples.begin() + static_cast<std::ptrdiff_t>(share * static_cast<double>(samples.size() - 1));
    std::nth_element(samples.begin(), at, samples.end());
    return *at;
}

double Mean(const std::vector<double>& samples) {
    if (samples.empty()) return 0;
    return std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
}

// A game message: the session's number and the message's, big-endian, then padding.
std::array<std::uint8_t, PAYLOAD> Message(std::int32_t session, std::int32_t message) {
    std::array<std::uint8_t, PAYLOAD> payload{};
    const auto who = CProto::BitConvertToBytes(session);
    const auto what = CProto::BitConvertToBytes(message);
    std::copy(who.begin(), who.end(), payload.begin());
    std::copy(what.begin(), what.end(), payload.begin() + 4);
    return payload;
}

enum class Traffic {
    Paced,   // messages and heartbeats on their schedule
    Window,  // WINDOW messages in flight, one sent for each echo
};

enum class Phase { Idle, Connecting, Handshake, Resume, Live };

struct LoadSession {
    explicit LoadSession(int n) : number(n) {
        layer.client->SetConnectCallback([this](bool connected) { connectResult = connected; });
    }
    LoadSession(const LoadSession&) = delete;
    LoadSession& operator=(const LoadSession&) = delete;

    const int number;
    ProtoLayer layer;
    Phase phase = Phase::Idle;
    std::optional<bool> connectResult;  // delivered by the socket's Update
    Clock::time_point phaseLimit{};
    Clock::time_point nextMessage{};
    Clock::time_point nextHeartbeat{};
    std::vector<Clock::time_point> sentAt;  // paced: by message number
    std::int32_t messages = 0;              // window: sent so far
    int inFlight = 0;                       // window: sent, not echoed yet
};

// The sessions and the frame loop's work on them. The frame listener is CProto's one
// static hook, so each session is named the receiving one for its ReceiveAll.
class ClientFleet {
public:
    ClientFleet(int port, Traffic traffic) : m_port(port), m_traffic(traffic) {
        for (int i = 0; i < SESSIONS; ++i) m_sessions.push_back(std::make_unique<LoadSession>(i));
        CProto::ListenerToc = [this](std::span<const std::uint8_t> frame, std::uint8_t) { OnEcho(frame); };
    }
    ~ClientFleet() { CProto::ListenerToc = nullptr; }
    ClientFleet(const ClientFleet&) = delete;
    ClientFleet& operator=(const ClientFleet&) = delete;

    // One frame's work for every session: its connection's news, its handshake or
    // resumption, what has arrived and, while `sending`, what is due.
    void Step(bool sending) {
        for (auto& session : m_sessions) {
            const Clock::time_point now = Clock::now();
            Advance(*session, now);
            if (session->phase != Phase::Live) continue;
            m_receiving = session.get();
            session->layer.ReceiveAll();
            m_receiving = nullptr;
            if (sending) Send(*session, now);
        }
    }

    // Steps every 1 ms, without sending, until every session is live; false after `limit`.
    bool ConnectAll(Clock::duration limit) {
        const auto end = Clock::now() + limit;
        while (Live() < SESSIONS) {
            if (Clock::now() > end) return false;
            Step(false);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    [[nodiscard]] int Live() const {
        return static_cast<int>(std::count_if(m_sessions.begin(), m_sessions.end(), [](const auto& session) {
            return session->phase == Phase::Live && session->layer.client->ConnectedSimple();
        }));
    }
    // The frames every session has counted as received.
    [[nodiscard]] std::uint64_t Counted() const {
        std::uint64_t sum = 0;
        for (const auto& session : m_sessions) sum += static_cast<std::uint64_t>(session->layer.RecvPackId());
        return sum;
    }

    std::uint64_t echoes = 0;
    std::uint64_t misrouted = 0;  // echoes of another session's message, or of none
    std::uint64_t reconnects = 0;
    std::uint64_t resumed = 0;
    std::vector<double> roundTripsMs;

private:
    void Advance(LoadSession& s, Clock::time_point now) {
        s.layer.client->Update();
        switch (s.phase) {
            case Phase::Idle:
                s.connectResult.reset();
                s.phase = Phase::Connecting;
                s.phaseLimit = now + HANDSHAKE_LIMIT;
                s.layer.client->Connect(GameServer::HOST, m_port, false);
                break;
            case Phase::Connecting:
                if (!s.connectResult) {
                    if (now > s.phaseLimit) StartOver(s);
                } else if (!*s.connectResult) {
                    StartOver(s);
                } else if (s.layer.guid) {
                    ++reconnects;
                    s.layer.DoReconnect();
                    s.phase = Phase::Resume;
                } else {
                    s.layer.DoConnect();
                    s.phase = Phase::Handshake;
                }
                break;
            case Phase::Handshake: Answered(s, now, s.layer.DoCheckConnectBack()); break;
            case Phase::Resume: Answered(s, now, s.layer.DoCheckReconnectBack()); break;
            case Phase::Live:
                // The socket's Update has closed a connection its peer closed.
                if (!s.layer.client->ConnectedSimple()) StartOver(s);
                break;
        }
    }

    // A handshake check's answer: 2 live, 0 still waiting, 1 a reply that is none.
    void Answered(LoadSession& s, Clock::time_point now, std::int32_t answer) {
        if (answer == 2) {
            if (s.phase == Phase::Resume) ++resumed;
            GoLive(s, now);
        } else if (answer == 1 || now > s.phaseLimit || !s.layer.client->ConnectedSimple()) {
            StartOver(s);
        }
    }

    // The session keeps its guid and counts, so the next connect resumes it.
    void StartOver(LoadSession& s) {
        s.layer.Close(false);
        s.phase = Phase::Idle;
    }

    void GoLive(LoadSession& s, Clock::time_point now) {
        const bool first = s.phase == Phase::Handshake;
        s.phase = Phase::Live;
        s.inFlight = 0;
        if (!first) {
            // Back from a drop: on schedule again from now, without the missed sends.
            s.nextMessage = std::max(s.nextMessage, now);
            return;
        }
        // Spread over the interval by session number, so every frame sends about as much.
        s.nextMessage = now + MESSAGE_EVERY * s.number / SESSIONS;
        s.nextHeartbeat = now + HEARTBEAT_EVERY * s.number / SESSIONS;
    }

    void Send(LoadSession& s, Clock::time_point now) {
        if (m_traffic == Traffic::Window) {
            for (; s.inFlight < WINDOW; ++s.inFlight) s.layer.SendBytes2(Message(s.number, s.messages++));
            return;
        }
        for (; s.nextMessage <= now; s.nextMessage += MESSAGE_EVERY) {
            const auto message = static_cast<std::int32_t>(s.sentAt.size());
            s.sentAt.push_back(Clock::now());
            s.layer.SendBytes2(Message(s.number, message));
        }
        if (s.nextHeartbeat <= now) {
            s.layer.SendHeartbeat();
            s.nextHeartbeat += HEARTBEAT_EVERY;
        }
    }

    void OnEcho(std::span<const std::uint8_t> frame) {
        LoadSession* s = m_receiving;
        // The type byte, then the payload as sent.
        if (!s || frame.size() != 1 + PAYLOAD || CProto::Int32FromBytes(&frame[1]) != s->number) {
            ++misrouted;
            return;
        }
        if (m_traffic == Traffic::Window) {
            ++echoes;
            // A resumed session starts its window afresh; what the server replays is extra.
            s->inFlight = std::max(0, s->inFlight - 1);
            return;
        }
        const std::int32_t message = CProto::Int32FromBytes(&frame[5]);
        if (message < 0 || static_cast<std::size_t>(message) >= s->sentAt.size()) {
            ++misrouted;
            return;
        }
        ++echoes;
        roundTripsMs.push_back(Milliseconds(Clock::now() - s->sentAt[static_cast<std::size_t>(message)]));
    }

    const int m_port;
    const Traffic m_traffic;
    std::vector<std::unique_ptr<LoadSession>> m_sessions;
    LoadSession* m_receiving = nullptr;
};

struct PacedFigures {
    double seconds = 0;
    double fps = 0;
    double roundTripP50 = 0;
    double roundTripP99 = 0;
    double frameMean = 0;
    double frameP99 = 0;
    int held = 0;
    std::uint64_t echoes = 0;
    std::uint64_t misrouted = 0;
    std::uint64_t reconnects = 0;
    std::uint64_t resumed = 0;
    std::uint64_t dropped = 0;
    std::int64_t lost = 0;
};

// The chance per game frame that drops DROPPED_SHARE of the connections over the run.
double DropProbability() {
    const double framesPerSession = std::chrono::duration<double>(PACED_RUN) / MESSAGE_EVERY;
    return 1.0 - std::pow(1.0 - DROPPED_SHARE, 1.0 / framesPerSession);
}

// The paced run against `server`: PACED_RUN at 60 fps, then the drain without sends.
PacedFigures RunPaced(GameServer& server) {
    ClientFleet fleet(server.port(), Traffic::Paced);
    std::vector<double> frameMs;
    const auto start = Clock::now();
    auto frameStart = start;
    for (;;) {
        // From the wake-up, which the sleep may deliver a little after frameStart.
        const auto began = Clock::now();
        const bool sending = frameStart - start < PACED_RUN;
        fleet.Step(sending);
        const auto worked = Clock::now();
        if (sending) {
            frameMs.push_back(Milliseconds(worked - began));
        } else if ((fleet.Live() == SESSIONS && fleet.Counted() == server.stats().framesCounted) ||
                   worked - start > PACED_RUN + DRAIN_LIMIT) {
            break;
        }
        // A frame that overran starts the next one late rather than crowding frames after it.
        frameStart = std::max(frameStart + FRAME, worked);
        std::this_thread::sleep_until(frameStart);
    }
    const auto stats = server.stats();
    PacedFigures figures;
    figures.seconds = Seconds(PACED_RUN);
    figures.fps = static_cast<double>(frameMs.size()) / figures.seconds;
    figures.roundTripP50 = Percentile(fleet.roundTripsMs, 0.50);
    figures.roundTripP99 = Percentile(fleet.roundTripsMs, 0.99);
    figures.frameMean = Mean(frameMs);
    figures.frameP99 = Percentile(frameMs, 0.99);
    figures.held = fleet.Live();
    figures.echoes = fleet.echoes;
    figures.misrouted = fleet.misrouted;
    figures.reconnects = fleet.reconnects;
    figures.resumed = fleet.resumed;
    figures.dropped = stats.dropped;
    figures.lost = static_cast<std::int64_t>(stats.framesCounted) - static_cast<std::int64_t>(fleet.Counted());
    return figures;
}

void BM_PacedLoad(benchmark::State& state) {
    if (!Prepared(state)) return;
    GameScript script;
    script.dropProbability = DropProbability();
    GameServer server({.script = script, .threads = SERVER_THREADS});
    if (auto started = server.Start(); !started) {
        state.SkipWithError(started.error().c_str());
        return;
    }
    PacedFigures f;
    for (auto _ : state) {
        f = RunPaced(server);
        state.SetIterationTime(f.seconds);
    }
    server.Stop();
    state.SetItemsProcessed(static_cast<std::int64_t>(f.echoes));
    state.counters["fps"] = f.fps;
    state.counters["rtt_p50_ms"] = f.roundTripP50;
    state.counters["rtt_p99_ms"] = f.roundTripP99;
    state.counters["frame_mean_ms"] = f.frameMean;
    state.counters["frame_p99_ms"] = f.frameP99;
    state.counters["held"] = f.held;
    state.counters["dropped"] = static_cast<double>(f.dropped);
    state.counters["reconnects"] = static_cast<double>(f.reconnects);
    state.counters["resumed"] = static_cast<double>(f.resumed);
    state.counters["frames_lost"] = static_cast<double>(f.lost);
    std::fprintf(stderr,
                 "net_load paced: %d sessions, %.1f fps held; round trip p50 %.2f ms, p99 %.2f ms; frame work mean "
                 "%.2f ms, p99 %.2f ms\n",
                 SESSIONS, f.fps, f.roundTripP50, f.roundTripP99, f.frameMean, f.frameP99);
    std::fprintf(stderr,
                 "net_load paced: sessions held %d (goal %d); connections dropped %llu (%.1f%%); reconnects %llu "
                 "attempted, %llu resumed (goal: all); frames lost %lld (goal 0); misrouted echoes %llu (goal 0)\n",
                 f.held, SESSIONS, static_cast<unsigned long long>(f.dropped),
                 100.0 * static_cast<double>(f.dropped) / SESSIONS, static_cast<unsigned long long>(f.reconnects),
                 static_cast<unsigned long long>(f.resumed), static_cast<long long>(f.lost),
                 static_cast<unsigned long long>(f.misrouted));
}
BENCHMARK(BM_PacedLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_UnthrottledProtoLayer(benchmark::State& state) {
    if (!Prepared(state)) return;
    // The script's defaults: every message echoed, no faults.
    GameServer server({.script = GameScript{}, .threads = SERVER_THREADS});
    if (auto started = server.Start(); !started) {
        state.SkipWithError(started.error().c_str());
        return;
    }
    std::uint64_t messages = 0;
    for (auto _ : state) {
        ClientFleet fleet(server.port(), Traffic::Window);
        if (!fleet.ConnectAll(CONNECT_ALL_LIMIT)) {
            state.SkipWithError("not every session connected within 10 s");
            break;
        }
        const auto start = Clock::now();
        auto now = start;
        while (now - start < UNTHROTTLED_RUN) {
            fleet.Step(true);
            now = Clock::now();
        }
        state.SetIterationTime(Seconds(now - start));
        messages = fleet.echoes;
    }
    server.Stop();
    state.SetItemsProcessed(static_cast<std::int64_t>(messages));
}
BENCHMARK(BM_UnthrottledProtoLayer)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The peer's server: each connection reads what has come and writes it back, one read
// or write at a time, so it needs no strand.
class EchoConnection : public std::enable_shared_from_this<EchoConnection> {
public:
    explicit EchoConnection(tcp::socket socket) : m_socket(std::move(socket)) {
        boost::system::error_code ignored;
        // As the game server does.
        m_socket.set_option(tcp::no_delay(true), ignored);
    }

    void Read() {
        m_socket.async_read_some(asio::buffer(m_chunk), [self = shared_from_this()](boost::system::error_code error,
                                                                                     std::size_t size) {
            if (error) return;
            asio::async_write(self->m_socket, asio::buffer(self->m_chunk, size),
                              [self](boost::system::error_code written, std::size_t) {
                                  if (!written) self->Read();
                              });
        });
    }

private:
    tcp::socket m_socket;
    std::array<std::uint8_t, 4096> m_chunk{};
};

class EchoServer {
public:
    EchoServer() : m_acceptor(m_io, tcp::endpoint(asio::ip::make_address(GameServer::HOST), 0)) {
        Accept();
        for (int i = 0; i < SERVER_THREADS; ++i) m_threads.emplace_back([this] { m_io.run(); });
    }
    ~EchoServer() {
        m_io.stop();
        for (auto& thread : m_threads) thread.join();
    }
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;

    [[nodiscard]] tcp::endpoint endpoint() const { return m_acceptor.local_endpoint(); }

private:
    void Accept() {
        m_acceptor.async_accept([this](boost::system::error_code error, tcp::socket socket) {
            if (error) return;
            std::make_shared<EchoConnection>(std::move(socket))->Read();
            Accept();
        });
    }

    asio::io_context m_io;
    tcp::acceptor m_acceptor;
    std::vector<std::thread> m_threads;
};

// The peer's client: WINDOW frames in flight, one written for every whole frame that
// comes back. `frames` holds WINDOW copies of the frame, so any number owed is one write.
class EchoClient {
public:
    EchoClient(asio::io_context& io, const Bytes& frames) : m_socket(io), m_frames(frames) {}

    void Connect(const tcp::endpoint& server, int& connected) {
        m_socket.async_connect(server, [&connected](boost::system::error_code error) { connected += !error; });
    }
    void Start() {
        m_owed = WINDOW;
        Write();
        Read();
    }

    std::uint64_t echoes = 0;

private:
    void Read() {
        m_socket.async_read_some(asio::buffer(m_chunk), [this](boost::system::error_code error, std::size_t size) {
            if (error) return;
            const std::size_t frame = m_frames.size() / WINDOW;
            m_partial += size;
            const auto whole = static_cast<int>(m_partial / frame);
            m_partial %= frame;
            echoes += static_cast<std::uint64_t>(whole);
            m_owed += whole;
            if (!m_writing) Write();
            Read();
        });
    }
    void Write() {
        if (m_owed == 0) return;
        const std::size_t bytes = m_frames.size() / WINDOW * static_cast<std::size_t>(m_owed);
        m_owed = 0;
        m_writing = true;
        asio::async_write(m_socket, asio::buffer(m_frames.data(), bytes),
                          [this](boost::system::error_code error, std::size_t) {
                              m_writing = false;
                              if (!error) Write();
                          });
    }

    tcp::socket m_socket;
    const Bytes& m_frames;
    std::array<std::uint8_t, 4096> m_chunk{};
    std::size_t m_partial = 0;  // bytes of a frame not yet back whole
    int m_owed = 0;
    bool m_writing = false;
};

void BM_UnthrottledAsioEcho(benchmark::State& state) {
    if (!Prepared(state)) return;
    // The upstream frame ProtoLayer sends for a message.
    const Bytes frame = CProto::WrapperBytes(Message(0, 0), 1);
    Bytes frames;
    for (int i = 0; i < WINDOW; ++i) frames.insert(frames.end(), frame.begin(), frame.end());
    EchoServer server;
    std::uint64_t messages = 0;
    for (auto _ : state) {
        // Before the clients: their sockets must go before it does.
        asio::io_context io;
        std::vector<std::unique_ptr<EchoClient>> clients;
        int connected = 0;
        for (int i = 0; i < SESSIONS; ++i) {
            clients.push_back(std::make_unique<EchoClient>(io, frames));
            clients.back()->Connect(server.endpoint(), connected);
        }
        const auto limit = Clock::now() + CONNECT_ALL_LIMIT;
        while (connected < SESSIONS && Clock::now() < limit) io.run_one_for(100ms);
        if (connected < SESSIONS) {
            state.SkipWithError("not every connection connected within 10 s");
            break;
        }
        for (auto& client : clients) client->Start();
        // A run that found no work left has stopped the context.
        io.restart();
        const auto start = Clock::now();
        io.run_for(UNTHROTTLED_RUN);
        state.SetIterationTime(Seconds(Clock::now() - start));
        for (const auto& client : clients) messages += client->echoes;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(messages));
}
BENCHMARK(BM_UnthrottledAsioEcho)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

MOON_BENCH_RATIO("ProtoLayer/plain Asio echo, unthrottled (1,000 connections, window 8, messages/s)",
                 "BM_UnthrottledProtoLayer/iterations:1/manual_time", "BM_UnthrottledAsioEcho/iterations:1/manual_time",
                 0.5);

}  // namespace
