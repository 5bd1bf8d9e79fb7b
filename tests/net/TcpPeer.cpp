#include "TcpPeer.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>

namespace moon::test {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

TcpPeer::TcpPeer(const std::string& address, Mode mode) {
    boost::system::error_code ec;
    const tcp::endpoint endpoint(asio::ip::make_address(address), 0);
    m_acceptor.open(endpoint.protocol(), ec);
    if (!ec) m_acceptor.bind(endpoint, ec);
    if (!ec) m_acceptor.listen(1, ec);
    if (ec) return;
    m_listening = true;
    m_port = m_acceptor.local_endpoint().port();
    m_thread = std::thread([this, mode] {
        boost::system::error_code error;
        if (!WaitReadable(m_acceptor.native_handle())) return;
        m_acceptor.accept(m_socket, error);
        if (error) return;
        {
            std::lock_guard lock(m_mutex);
            m_accepted = true;
        }
        m_arrived.notify_all();
        if (mode == Mode::CloseAtOnce) {
            m_socket.close(error);
            return;
        }
        char chunk[65536];
        while (WaitReadable(m_socket.native_handle())) {
            const std::size_t n = m_socket.read_some(asio::buffer(chunk), error);
            if (error) return;
            std::lock_guard lock(m_mutex);
            m_received.append(chunk, n);
            m_arrived.notify_all();
        }
    });
}

TcpPeer::~TcpPeer() {
    // Must be set before the join: the thread checks it between 20 ms polls, and an idle
    // connection would otherwise keep the join waiting.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

// Waits in short steps, so the thread sees the end of the test; false once it came.
bool TcpPeer::WaitReadable(int fd) const {
    while (!m_stop) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 20) > 0) return true;
    }
    return false;
}

std::string TcpPeer::WaitFor(std::size_t count) {
    std::unique_lock lock(m_mutex);
    // A timeout is not reported: the caller gets a string shorter than count and has to compare
    // it.
    m_arrived.wait_for(lock, std::chrono::seconds(5), [&] { return m_received.size() >= count; });
    return m_received;
}

void TcpPeer::Send(const std::string& bytes) {
    {
        // The peer's thread assigns the socket when it accepts; until then there is
        // nothing to send on.
        std::unique_lock lock(m_mutex);
        if (!m_arrived.wait_for(lock, std::chrono::seconds(5), [&] { return m_accepted.load(); })) return;
    }
    // Straight to the kernel: the peer's thread may be reading the same socket object.
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(m_socket.native_handle(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace moon::test
