#include "net/SocketLayer.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <sstream>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include "common/FormatText.h"
#include "common/Log.h"
#include "engine/CrashReporter.h"
#include "engine/Resolver.h"
#include "net/HexPairs.h"
#include "net/detail/NetWorker.h"
#include "telemetry/RecordMsg.h"
#include "telemetry/RecordType.h"

namespace moon {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace detail {

// What the main thread and the completions share, under `mutex`.
struct SocketLink {
    std::mutex mutex;
    std::condition_variable progressed;  // a queued send finished, or the socket went
    std::optional<tcp::socket> socket;
    std::uint64_t generation = 0;        // every new socket and every close move it on
    bool connected = false;
    // Sends in order: each appends to `pending`, and a write takes all of it at once, so
    // one write carries every frame queued since the last began (a frame costs no write
    // and no allocation of its own). The write in flight is `inFlight` from
    // `inFlightWritten` on, while `writing`. The link owns both buffers, so they outlive
    // any write a Close aborts.
    Bytes pending;
    Bytes inFlight;
    std::size_t inFlightWritten = 0;
    bool writing = false;
    std::uint64_t queuedBytes = 0;  // bytes ever queued on this link
    std::uint64_t sentBytes = 0;    // of those, the ones written
    // Published to Update.
    bool connectback = false;
    bool connectbackResult = false;
    bool sockeException = false;
};

}  // namespace detail

namespace {

using detail::SocketLink;

std::string TypeText(std::uint8_t type) { return std::to_string(type); }

void ReportSocketError(int recordType, const boost::system::error_code& ec) {
    Log::Error(FormatText("socket error {0}: {1}", ec.value(), ec.message()));
    RecordMsg::Exception(recordType, std::to_string(ec.value()), ec.message());
}

// An address for the host: a literal (IPv6 in brackets too), the Resolver's table, or
// the system's resolver; the first address wins, whatever its family.
std::optional<asio::ip::address> Resolve(const std::string& host) {
    std::string literal = host;
    if (literal.size() > 2 && literal.front() == '[' && literal.back() == ']') {
        literal = literal.substr(1, literal.size() - 2);
    }
    boost::system::error_code ec;
    asio::ip::address address = asio::ip::make_address(literal, ec);
    if (!ec) return address;
    if (auto entry = Resolver::OverrideFor(host)) {
        if (!*entry) return std::nullopt;
        address = asio::ip::make_address(**entry, ec);
        if (ec) return std::nullopt;
        return address;
    }
    tcp::resolver resolver(detail::NetContext());
    auto results = resolver.resolve(host, "", ec);
    if (ec || results.empty()) {
        Log::Error(FormatText("cannot resolve {0}: {1}", host, ec ? ec.message() : std::string("no address")));
        RecordMsg::Exception(RecordType::GetHostAddresses, std::to_string(ec.value()), ec ? ec.message() : "no address");
        return std::nullopt;
    }
    return results.begin()->endpoint().address();
}

void SetTimeouts(tcp::socket& socket) {
    timeval timeout{SocketLayer::TIMEOUT_MS / 1000, (SocketLayer::TIMEOUT_MS % 1000) * 1000};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// Whether the peer has closed: readable, yet nothing to read. One peek, which answers 0
// only at the end of the stream. Under the link's lock.
bool PeerClosed(tcp::socket& socket) {
    std::uint8_t next = 0;
    return ::recv(socket.native_handle(), &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// Drops every byte not yet written; they no longer count as queued, so a later send's
// wait ends when its own bytes are out. Under the link's lock.
void DropUnsent(SocketLink& link) {
    link.pending.clear();
    link.inFlight.clear();
    link.inFlightWritten = 0;
    link.writing = false;
    link.queuedBytes = link.sentBytes;
}

// Writes the rest of the write in flight, or else everything pending; stops when
// nothing is left. Under the link's lock, with a socket.
void StartWrite(const std::shared_ptr<SocketLink>& link) {
    if (link->inFlightWritten == link->inFlight.size()) {
        // The finished buffer's storage becomes the next pending one: no allocation.
        link->inFlight.swap(link->pending);
        link->pending.clear();
        link->inFlightWritten = 0;
    }
    link->writing = !link->inFlight.empty();
    if (!link->writing) return;
    const std::uint64_t generation = link->generation;
    link->socket->async_write_some(
        asio::buffer(link->inFlight.data() + link->inFlightWritten, link->inFlight.size() - link->inFlightWritten),
        [link, generation](const boost::system::error_code& ec, std::size_t written) {
            std::lock_guard lock(link->mutex);
            if (generation != link->generation || !link->socket) return;
            if (ec) {
                ReportSocketError(RecordType::SocketSendException, ec);
                link->sockeException = true;
                DropUnsent(*link);
                link->progressed.notify_all();
                return;
            }
            link->inFlightWritten += written;
            link->sentBytes += written;
            link->progressed.notify_all();
            StartWrite(link);
        });
}

// Queues `bytes` behind every earlier send; answers how many bytes the link will have
// written once these are out. Under the lock. The write itself starts on the socket
// thread: the main thread pays for no system call, and every send it makes before the
// socket thread gets there goes out in the same write.
std::uint64_t Enqueue(const std::shared_ptr<SocketLink>& link, std::span<const std::uint8_t> bytes) {
    link->pending.insert(link->pending.end(), bytes.begin(), bytes.end());
    link->queuedBytes += bytes.size();
    if (!link->writing) {
        link->writing = true;
        asio::post(link->socket->get_executor(), [link, generation = link->generation] {
            std::lock_guard lock(link->mutex);
            if (generation == link->generation && link->socket) StartWrite(link);
        });
    }
    return link->queuedBytes;
}

}  // namespace

SocketLayer::SocketLayer() : m_link(std::make_shared<SocketLink>()) {}

SocketLayer::~SocketLayer() { Close(); }

void SocketLayer::Connect(const std::string& host, std::int32_t port, bool isbgp) {
    Close();
    Log::Debug("Connect Socket host:" + host + ", port:" + std::to_string(port) + ",type:" + TypeText(SocketNameType));
    serverHost = host;
    serverPort = port;
    _isbgp = isbgp;
    std::optional<asio::ip::address> address = Resolve(host);
    if (!address || port < 0 || port > 65535) {
        RecordMsg::Error(RecordType::GetHostAddresses, "域名解析不出IP", true);
        std::lock_guard lock(m_link->mutex);
        m_link->connectback = true;
        m_link->connectbackResult = false;
        return;
    }
    if (isbgp) RecordMsg::Error(RecordType::EnterBgp, "1", true);
    const tcp::endpoint endpoint(*address, static_cast<std::uint16_t>(port));
    std::lock_guard lock(m_link->mutex);
    boost::system::error_code ec;
    m_link->socket.emplace(detail::NetContext());
    ++m_link->generation;
    m_link->connected = false;
    m_link->socket->open(endpoint.protocol(), ec);
    if (ec) {
        ReportSocketError(RecordType::SocketConnectException, ec);
        m_link->socket.reset();
        m_link->connectback = true;
        m_link->connectbackResult = false;
        return;
    }
    SetTimeouts(*m_link->socket);
    Log::Debug("Socket BeginConnect开始连接,type:" + TypeText(SocketNameType));
    const std::uint64_t generation = m_link->generation;
    const std::uint8_t type = SocketNameType;
    m_link->socket->async_connect(
        endpoint, [link = m_link, generation, type, isbgp, host, port](const boost::system::error_code& error) {
            std::lock_guard lock(link->mutex);
            if (generation != link->generation || !link->socket) return;
            link->connectback = true;
            link->connectbackResult = !error;
            if (!error) {
                link->connected = true;
                // The peer may have gone again already; the address is only for the log.
                boost::system::error_code unknown;
                std::ostringstream remote;
                remote << link->socket->remote_endpoint(unknown);
                Log::Debug("Socket sucessfully connected to：" + remote.str() + ",type:" + TypeText(type));
                return;
            }
            ReportSocketError(RecordType::SocketConnectException, error);
            if (isbgp) {
                RecordMsg::Error(RecordType::ConnectBgpFail,
                                 FormatText("Host:{0} port:{1} msg:{2}", host, port, std::to_string(error.value())),
                                 true);
            }
        });
    Log::Debug("Socket BeginConnect连接成功");
}

void SocketLayer::Update() {
    bool deliver = false;
    bool result = false;
    bool failed = false;
    {
        std::lock_guard lock(m_link->mutex);
        std::swap(deliver, m_link->connectback);
        result = m_link->connectbackResult;
        std::swap(failed, m_link->sockeException);
    }
    if (deliver && connectDelegate) connectDelegate(result);
    if (failed) Close();
}

std::int32_t SocketLayer::Receive(std::span<std::uint8_t> buffer) {
    std::lock_guard lock(m_link->mutex);
    if (!m_link->socket || !m_link->connected || buffer.empty()) return 0;
    const ssize_t n = ::recv(m_link->socket->native_handle(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n > 0) return static_cast<std::int32_t>(n);
    if (n == 0) {
        // The end of the stream: the peer has closed.
        m_link->sockeException = true;
        return 0;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    ReportSocketError(RecordType::SocketReceiveException, boost::system::error_code(errno, boost::system::system_category()));
    m_link->sockeException = true;
    return 0;
}

void SocketLayer::SendBytes(std::span<const std::uint8_t> buffer) {
    if (!Connected()) return;
    std::unique_lock lock(m_link->mutex);
    const std::uint64_t generation = m_link->generation;
    const std::uint64_t ticket = Enqueue(m_link, buffer);
    // Done when the bytes are written, or the socket went or failed (reported already).
    const bool done = m_link->progressed.wait_for(lock, std::chrono::milliseconds(TIMEOUT_MS), [&] {
        return m_link->sentBytes >= ticket || m_link->generation != generation || !m_link->writing;
    });
    if (!done) {
        Log::Error("socket send timed out after " + std::to_string(TIMEOUT_MS) + " ms,type:" + TypeText(SocketNameType));
        RecordMsg::Exception(RecordType::SocketSendException, "timeout", "send timed out");
        m_link->sockeException = true;
    }
}

void SocketLayer::SendBytesAsync(std::span<const std::uint8_t> buffer) {
    if (!Connected()) return;
    if (buffer.size() > LARGE_SEND || buffer.size() == ONE_BYTE_FRAME) {
        const std::string text = "SendBytesAsync:" + (buffer.size() == ONE_BYTE_FRAME
                                                          ? HexPairs(buffer)
                                                          : std::to_string(buffer.size()));
        RecordMsg::Error(RecordType::PacketLog, text, true);
        CrashReporter::Current().ReportException({"SendBytesAsync", text, text});
    }
    std::lock_guard lock(m_link->mutex);
    if (m_link->socket) Enqueue(m_link, buffer);
}

void SocketLayer::Close() {
    std::lock_guard lock(m_link->mutex);
    if (!m_link->socket) return;
    Log::Debug("Socket Close,type:" + TypeText(SocketNameType));
    boost::system::error_code ec;
    if (m_link->connected) {
        m_link->socket->shutdown(tcp::socket::shutdown_both, ec);
        if (ec) Log::Debug("Socket shutdown: " + ec.message());
    }
    m_link->socket->close(ec);
    if (ec) ReportSocketError(RecordType::SocketCloseException, ec);
    m_link->socket.reset();
    m_link->connected = false;
    ++m_link->generation;
    DropUnsent(*m_link);
    m_link->progressed.notify_all();
}

bool SocketLayer::Connected() const {
    std::lock_guard lock(m_link->mutex);
    return m_link->socket && m_link->connected && !PeerClosed(*m_link->socket);
}

bool SocketLayer::ConnectedSimple() const {
    std::lock_guard lock(m_link->mutex);
    return m_link->socket && m_link->connected;
}

}  // namespace moon
