/*
 * Offers blocking calls over an asynchronous WebSocket by running the event loop on the caller's
 * thread, and only while a call waits. Connect opens the stream and starts a read that starts
 * itself again after each message. Its handler cuts the bytes at delimiters, counts
 * acknowledgements and queues everything else as lines. Sending and NextLine run the same loop, so
 * lines that arrive during a send wait in the queue for a later NextLine. A failed read sets the
 * closed flag, which ends those waits early and supplies their error text.
 */
#include "probe-client/ProbeClient.h"

#include <algorithm>
#include <deque>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace moon::tools {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// A monitor's line is small, but a run's reply holds whatever the code returned.
constexpr std::size_t MAX_INCOMING_MESSAGE = 64 * 1024 * 1024;

struct Endpoint {
    std::string host, port, target;
};

std::expected<Endpoint, std::string> ParseUrl(std::string_view url) {
    constexpr std::string_view SCHEME = "ws://";
    if (!url.starts_with(SCHEME)) return std::unexpected("the address must start with ws://: " + std::string(url));
    url.remove_prefix(SCHEME.size());
    std::string_view authority = url.substr(0, url.find('/'));
    std::string_view target = url.substr(authority.size());
    auto colon = authority.rfind(':');
    // The last colon of "[::1]" lies inside the brackets, so a closing bracket at the end also
    // means that no port was given.
    if (colon == std::string_view::npos || authority.ends_with(']')) {
        return std::unexpected("the address names no port: " + std::string(authority));
    }
    std::string host(authority.substr(0, colon));
    // The brackets belong to the URL's notation, not to the address the resolver takes.
    if (host.starts_with('[')) host = host.substr(1, host.size() - 2);
    return Endpoint{host, std::string(authority.substr(colon + 1)), target.empty() ? "/" : std::string(target)};
}

}  // namespace

struct ProbeClient::Impl {
    explicit Impl(ProbeClientOptions options) : options(std::move(options)) {}

    // Runs the event loop until `done` holds, the connection closes or `timeout` passes.
    template <class Done>
    bool RunUntil(Done&& done, std::chrono::milliseconds timeout) {
        auto deadline = Clock::now() + timeout;
        // The condition is tested before any handler runs, so something already queued is answered
        // without waiting, even after the connection has closed.
        while (!done() && !closed) {
            // An io_context that runs out of work stays stopped, and further run calls return at
            // once until it is restarted. Connect leaves it in that state.
            if (io.stopped()) io.restart();
            // Zero can also mean that the loop ran out of work, so the clock decides whether time
            // is up.
            if (io.run_one_until(deadline) == 0 && Clock::now() >= deadline) break;
        }
        return done();
    }

    // One read is always waiting, so lines arrive while the client writes.
    void Read() {
        ws.async_read(incoming, [this](beast::error_code ec, std::size_t size) {
            if (ec) {
                closed = true;
                closeReason = ec == websocket::error::closed ? "the monitor closed the connection" : ec.message();
                return;
            }
            auto data = incoming.cdata();
            pending.append(static_cast<const char*>(data.data()), size);
            incoming.consume(size);
            Split();
            Read();
        });
    }

    // Takes every complete line out of pending. Text after the last delimiter stays there until a
    // later message completes it, so a line may span messages and a message may hold several
    // lines.
    void Split() {
        for (auto end = pending.find(probe::DELIMITER); end != std::string::npos;
             end = pending.find(probe::DELIMITER)) {
            std::string line = pending.substr(0, end + probe::DELIMITER.size());
            pending.erase(0, line.size());
            // Compares the text without its delimiter; queued lines keep theirs.
            if (std::string_view(line).substr(0, end) == probe::NEXT_TASK) {
                ++acknowledgements;
                ++unclaimedAcknowledgements;
            } else {
                lines.push_back(std::move(line));
            }
        }
    }

    std::expected<void, std::string> Write(std::string_view message) {
        bool written = false;
        beast::error_code failure;
        ws.binary(true);
        ws.async_write(asio::buffer(message.data(), message.size()), [&](beast::error_code ec, std::size_t) {
            failure = ec;
            written = true;
        });
        // A write in flight refers to `message` and the flags above, so it is waited out.
        while (!written) {
            if (io.stopped()) io.restart();
            io.run_one();
        }
        if (failure) return std::unexpected(failure.message());
        // The acknowledgement may already have been read while the write was being waited out.
        // Counting it lets this wait succeed at once instead of missing it.
        if (!RunUntil([this] { return unclaimedAcknowledgements > 0; }, options.timeout)) {
            return std::unexpected(closed ? closeReason : "no acknowledgement within the time-out");
        }
        --unclaimedAcknowledgements;
        return {};
    }

    ProbeClientOptions options;
    // Declared before ws, which is built on it and so has to be destroyed first.
    asio::io_context io{1};
    websocket::stream<beast::tcp_stream> ws{io};
    beast::flat_buffer incoming;
    std::string pending;
    std::deque<std::string> lines;
    // A running total that never goes down, while the count below drops by one for each write that
    // claims an acknowledgement.
    int acknowledgements = 0;
    int unclaimedAcknowledgements = 0;
    int tasks = 0;
    bool closed = false;
    std::string closeReason;
};

ProbeClient::ProbeClient(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

ProbeClient::~ProbeClient() {
    if (m_impl->closed) return;
    // A polite goodbye, bounded like everything else; the socket goes with the client.
    bool done = false;
    m_impl->ws.async_close(websocket::close_code::normal, [&](beast::error_code) { done = true; });
    // The loop is not run again after this, so a close handler that has not finished by then never
    // touches the local flag.
    m_impl->RunUntil([&] { return done; }, std::chrono::milliseconds(1000));
}

std::expected<std::unique_ptr<ProbeClient>, std::string> ProbeClient::Connect(ProbeClientOptions options) {
    auto endpoint = ParseUrl(options.url);
    if (!endpoint) return std::unexpected(endpoint.error());
    if (!options.token.empty()) {
        // Target "/lua" becomes "/lua?token=T", and "/lua?x=1" becomes "/lua?x=1&token=T".
        endpoint->target += (endpoint->target.find('?') == std::string::npos ? "?token=" : "&token=") + options.token;
    }
    // The options are moved away here, so the code below reads them through c.options.
    auto impl = std::make_unique<Impl>(std::move(options));
    Impl& c = *impl;
    tcp::resolver resolver(c.io);
    beast::error_code ec;
    auto addresses = resolver.resolve(endpoint->host, endpoint->port, ec);
    if (ec) return std::unexpected(ec.message());

    bool done = false;
    beast::error_code failure;
    websocket::response_type response;
    std::string host = c.options.host.empty() ? endpoint->host + ":" + endpoint->port : c.options.host;
    if (!c.options.origin.empty()) {
        c.ws.set_option(websocket::stream_base::decorator([origin = c.options.origin](websocket::request_type& request) {
            request.set(http::field::origin, origin);
        }));
    }
    // Set once and not renewed before the handshake, so connecting and shaking hands share one
    // time limit.
    beast::get_lowest_layer(c.ws).expires_after(c.options.timeout);
    beast::get_lowest_layer(c.ws).async_connect(addresses, [&](beast::error_code connected, const tcp::endpoint&) {
        if (connected) {
            failure = connected;
            done = true;
            return;
        }
        c.ws.async_handshake(response, host, endpoint->target, [&](beast::error_code handshaken) {
            failure = handshaken;
            done = true;
        });
    });
    // Returns when no handler is left to run. The handlers refer to locals of this function, so it
    // must not return before they are finished.
    c.io.run();
    if (!done) return std::unexpected("the connection did not finish");
    // The server answered with ordinary HTTP instead of upgrading. Its body becomes the reason,
    // without trailing line breaks: status 403 with body "no\n" reads "HTTP 403: no".
    if (failure == websocket::error::upgrade_declined) {
        std::string reason = response.body();
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
        return std::unexpected("HTTP " + std::to_string(response.result_int()) + ": " + reason);
    }
    if (failure) return std::unexpected(failure.message());
    // The read started below may wait a long time for the next message, and the connect time limit
    // would otherwise cut it off.
    beast::get_lowest_layer(c.ws).expires_never();
    c.ws.read_message_max(MAX_INCOMING_MESSAGE);
    c.Read();
    // The constructor is private, so std::make_unique cannot be used here.
    return std::unique_ptr<ProbeClient>(new ProbeClient(std::move(impl)));
}

std::expected<void, std::string> ProbeClient::SendMessage(std::string_view message) {
    if (m_impl->closed) return std::unexpected(m_impl->closeReason);
    return m_impl->Write(message);
}

// Every piece repeats the same task id and full payload length; only the piece length changes. A
// payload of 2500 bytes with a pieceSize of 1000 goes out as 1000, 1000 and 500. For a non-empty
// payload pieceSize must be at least 1, since the loop ends only once sent reaches the full
// length.
std::expected<void, std::string> ProbeClient::SendTask(std::string_view command, std::string_view path,
                                                      std::string_view payload, std::size_t pieceSize) {
    probe::ProbeHeader header{NewTaskId(), std::string(command), std::string(path), payload.size(), 0};
    std::size_t sent = 0;
    // The body runs before the test, so an empty payload still sends one message.
    do {
        std::string_view piece = payload.substr(sent, pieceSize);
        header.pieceLength = piece.size();
        if (auto written = SendMessage(probe::WriteMessage(header, piece)); !written) return written;
        sent += piece.size();
    } while (sent < payload.size());
    return {};
}

std::expected<void, std::string> ProbeClient::SetLogMode(std::optional<std::string_view> mode) {
    std::string setting = mode ? "--log=" + std::string(*mode) : "--log";
    // The setting travels as the payload, and the path stays empty.
    return SendTask(probe::COMMAND_SETTING, "", setting);
}

std::expected<std::string, std::string> ProbeClient::Run(std::string_view path, std::string_view code,
                                                       std::chrono::milliseconds timeout,
                                                       const std::function<void(const std::string&)>& onLine) {
    if (auto sent = SendTask(probe::COMMAND_SEND_FILE, path, code); !sent) return std::unexpected(sent.error());
    // The clock starts after the code is sent and acknowledged, so timeout covers only the wait
    // for the reply. All lines share this one deadline.
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Time left can turn negative while onLine runs, so it is held at zero; a line already
        // queued is still returned then.
        auto line = NextLine(std::max(left, std::chrono::milliseconds(0)));
        if (!line) return line;
        if (line->starts_with(probe::PREFIX_RESULT) || line->starts_with(probe::PREFIX_FAILED)) return line;
        if (onLine) onLine(*line);
    }
}

std::expected<std::string, std::string> ProbeClient::NextLine(std::chrono::milliseconds timeout) {
    Impl& c = *m_impl;
    if (!c.RunUntil([&] { return !c.lines.empty(); }, timeout)) {
        return std::unexpected(c.closed ? c.closeReason : "no line within the time-out");
    }
    std::string line = std::move(c.lines.front());
    c.lines.pop_front();
    return line;
}

// Stays false while queued lines remain, so a caller that reads until closed() gets those that
// came before the connection ended.
bool ProbeClient::closed() const { return m_impl->closed && m_impl->lines.empty(); }

int ProbeClient::acknowledgements() const { return m_impl->acknowledgements; }

// Counts up from "probe-client-task-1" within one client, and each call uses up a number.
std::string ProbeClient::NewTaskId() { return "probe-client-task-" + std::to_string(++m_impl->tasks); }

}  // namespace moon::tools
