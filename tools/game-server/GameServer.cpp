/*
 * Runs the listening ports and the threads behind them. Start() checks the wire codec, binds every
 * port, queues the first accepts and only then launches the threads, so a failure on the way
 * leaves nothing running. Each Listener then keeps itself going: an accept hands its socket to a
 * Connection and asks for the next one. Stop() undoes this by closing listeners and connections,
 * releasing the work guard and joining the threads.
 */
#include "game-server/GameServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "game-server/Connection.h"
#include "net/CProto.h"

namespace moon::tools::game {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Waiting before the next accept after a failed one (out of descriptors, say), so the
// listener does not spin while the condition lasts.
constexpr std::chrono::milliseconds ACCEPT_RETRY{50};

// One listening port; accepts until closed, each connection on a strand of its own.
class Listener : public std::enable_shared_from_this<Listener> {
public:
    // The timer shares the acceptor's strand, so the accept handler, the retry and the posted
    // close never overlap and need no lock.
    Listener(asio::io_context& io, Entry entry, std::shared_ptr<ServerContext> context)
        : m_io(io), m_entry(entry), m_context(std::move(context)), m_acceptor(asio::make_strand(io)),
          m_retry(m_acceptor.get_executor()) {}

    // Each step runs only if the one before succeeded, so the message carries the first error. The
    // port is read back from the socket, because port 0 lets the system choose.
    std::expected<int, std::string> Bind(int port) {
        boost::system::error_code error;
        const tcp::endpoint endpoint(asio::ip::make_address(GameServer::HOST), static_cast<unsigned short>(port));
        m_acceptor.open(endpoint.protocol(), error);
        if (!error) m_acceptor.set_option(tcp::acceptor::reuse_address(true), error);
        if (!error) m_acceptor.bind(endpoint, error);
        if (!error) m_acceptor.listen(asio::socket_base::max_listen_connections, error);
        if (error) {
            return std::unexpected(std::string("cannot listen on ") + GameServer::HOST + ":" + std::to_string(port) +
                                   ": " + error.message());
        }
        return m_acceptor.local_endpoint().port();
    }

    void Accept() {
        m_acceptor.async_accept(asio::make_strand(m_io), [self = shared_from_this()](
                                                              const boost::system::error_code& error, tcp::socket socket) {
            // An accept may have succeeded just before Close() ran on this strand. Its socket is
            // then dropped unstarted and no further accept follows.
            if (!self->m_acceptor.is_open()) return;
            if (error) {
                self->m_context->Report(0, EventKind::Refuse, [&] { return "accept failed: " + error.message(); });
                self->m_retry.expires_after(ACCEPT_RETRY);
                self->m_retry.async_wait([self](const boost::system::error_code& stopped) {
                    // A cancelled wait arrives with an error and ends the chain. One that had
                    // expired before the cancel still calls Accept(), which fails on the closed
                    // acceptor and ends at the is_open test above.
                    if (!stopped) self->Accept();
                });
                return;
            }
            std::make_shared<Connection>(std::move(socket), self->m_entry, self->m_context)->Start();
            self->Accept();
        });
    }

    void Close() {
        // Posted because the caller is on another thread, while the acceptor and timer belong to
        // the strand. Cancelling the timer spares Stop() the rest of a retry wait.
        asio::post(m_acceptor.get_executor(), [self = shared_from_this()] {
            boost::system::error_code ignored;
            self->m_acceptor.close(ignored);
            self->m_retry.cancel();
        });
    }

private:
    asio::io_context& m_io;
    const Entry m_entry;
    const std::shared_ptr<ServerContext> m_context;
    // Must stay declared before m_retry, whose initializer takes this acceptor's executor.
    tcp::acceptor m_acceptor;
    asio::steady_timer m_retry;
};

}  // namespace

// Members are destroyed in reverse order, so io has to come first: the listeners' acceptors and
// timers must be gone before the context they refer to.
struct GameServer::Running {
    asio::io_context io;
    // Keeps run() from returning while no handler is pending, until Stop() resets it.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    std::vector<std::shared_ptr<Listener>> listeners;
    std::vector<std::thread> threads;
};

GameServer::GameServer(GameServerOptions options) : m_options(std::move(options)) {}

GameServer::~GameServer() { Stop(); }

std::expected<void, std::string> GameServer::Start() {
    if (m_running) return std::unexpected("already serving on port " + std::to_string(m_port));
    try {
        // Reads the wire table now: a build configuration without one fails here, not
        // on the first frame.
        (void)moon::Client::CProto::MaskEntry(0);
        (void)moon::Client::CProto::SeedModulus();
    } catch (const std::exception& error) {
        return std::unexpected(std::string("no wire codec: ") + error.what());
    }

    m_context = std::make_shared<ServerContext>(m_options.script, m_options.onEvent, m_options.traffic);
    auto running = std::make_unique<Running>();
    auto game = std::make_shared<Listener>(running->io, Entry::Game, m_context);
    auto port = game->Bind(m_options.port);
    if (!port) return std::unexpected(port.error());
    running->listeners.push_back(game);
    int gatewayPort = 0;
    if (m_options.gatewayPort) {
        auto gateway = std::make_shared<Listener>(running->io, Entry::Gateway, m_context);
        auto bound = gateway->Bind(*m_options.gatewayPort);
        if (!bound) return std::unexpected(bound.error());
        gatewayPort = *bound;
        running->listeners.push_back(gateway);
    }
    // Waits until both ports are bound, so that a gateway port already taken returns an error with
    // no accept pending.
    for (auto& listener : running->listeners) listener->Accept();

    // hardware_concurrency() may return 0 when the count is unknown; the max below still gives one
    // thread.
    int threads = m_options.threads > 0 ? m_options.threads : static_cast<int>(std::thread::hardware_concurrency());
    for (int i = 0; i < std::max(1, threads); ++i) {
        running->threads.emplace_back([io = &running->io] {
            // A handler that throws is a bug of ours; the thread goes on serving the
            // other connections rather than take the process down.
            for (;;) {
                // After an exception run() may be called again without restarting the context. A
                // normal return means the work has run out, and the thread ends.
                try {
                    io->run();
                    return;
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "game-server: a handler failed: %s\n", error.what());
                }
            }
        });
    }
    m_running = std::move(running);
    m_port = *port;
    m_gatewayPort = gatewayPort;
    return {};
}

// Does nothing when not running, so the destructor may follow an explicit call. It must not be
// called from a worker thread, such as inside onEvent, since a thread cannot join itself.
void GameServer::Stop() {
    if (!m_running) return;
    for (auto& listener : m_running->listeners) listener->Close();
    for (auto& connection : m_context->BeginStop()) connection->Stop();
    // With the listeners and connections closing, run() returns in every thread once
    // the last of their handlers has run.
    m_running->work.reset();
    for (auto& thread : m_running->threads) thread.join();
    m_running.reset();
}

// The context outlives Stop(), so the last run's figures stay readable until the next Start()
// replaces it.
GameServerStats GameServer::stats() const { return m_context ? m_context->stats() : GameServerStats{}; }

}  // namespace moon::tools::game
