#include "net/SocketLayer.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <sstream>

#include <boost/asio/ip/tcp.hpp>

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
    // Sends in order; the front one is in flight while `writing`.
    std::deque<std::shared_ptr<const Bytes>> queue;
    std::size_t frontWritten = 0;
    bool writing = false;
    std::uint64_t queued = 0;  // sends ever queued on this link
    std::uint64_t sent = 0;    // of those, the ones written whole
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

// Whether the peer has closed: readable, yet nothing to read. Under the link's lock.
bool PeerClosed(tcp::socket& socket) {
    pollfd fd{socket.native_handle(), POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0) return false;
    int available = 0;
    if (::ioctl(socket.native_handle(), FIONREAD, &available) != 0) return true;
    return available == 0;
}

// Starts writing the front of the queue. Under the link's lock, with a socket.
void StartWrite(const std::shared_ptr<SocketLink>& link) {
    link->writing = true;
    std::shared_ptr<const Bytes> front = link->queue.front();
    const std::uint64_t generation = link->generation;
    link->socket->async_write_some(
        asio::buffer(front->data() + link->frontWritten, front->size() - link->frontWritten),
        // The handler keeps the bytes alive until the write is over, whatever Close does.
        [link, front, generation](const boost::system::error_code& ec, std::size_t written) {
            std::lock_guard lock(link->mutex);
            if (generation != link->generation || !link->socket) return;
            if (ec) {
                ReportSocketError(RecordType::SocketSendException, ec);
                link->sockeException = true;
                link->writing = false;
                link->queue.clear();
                link->progressed.notify_all();
                return;
            }
            link->frontWritten += written;
            if (link->frontWritten == front->size()) {
                link->queue.pop_front();
                link->frontWritten = 0;
                ++link->sent;
                link->progressed.notify_all();
            }
            if (link->queue.empty()) {
                link->writing = false;
            } else {
                StartWrite(link);
            }
        });
}

// Queues `bytes` behind every earlier send and answers its number. Under the lock.
std::uint64_t Enqueue(const std::shared_ptr<SocketLink>& link, std::span<const std::uint8_t> bytes) {
    link->queue.push_back(std::make_shared<const Bytes>(bytes.begin(), bytes.end()));
    if (!link->writing) StartWrite(link);
    return ++link->queued;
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
                std::ostringstream remote;
                remote << link->socket->remote_endpoint();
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
    const int fd = m_link->socket->native_handle();
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, 0) <= 0) return 0;
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n > 0) return static_cast<std::int32_t>(n);
    if (n == 0) {
        // Readable with nothing to read: the peer has closed.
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
        return m_link->sent >= ticket || m_link->generation != generation || !m_link->writing;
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
    m_link->queue.clear();
    m_link->frontWritten = 0;
    m_link->writing = false;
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
