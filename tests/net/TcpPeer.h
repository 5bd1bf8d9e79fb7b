#pragma once
// The far end of one test connection: a listening socket on a loopback address with a
// port the system picks, which accepts one connection on its own thread and then
// either keeps every byte it receives until the client closes, or closes at once.
// Stops by itself when the test ends.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <boost/asio/ip/tcp.hpp>

namespace moon::test {

class TcpPeer {
public:
    enum class Mode { Keep, CloseAtOnce };

    // Nothing listens when the address cannot be bound (no IPv6 on the machine).
    explicit TcpPeer(const std::string& address = "127.0.0.1", Mode mode = Mode::Keep);
    ~TcpPeer();

    [[nodiscard]] bool listening() const { return m_listening; }
    [[nodiscard]] int port() const { return m_port; }
    // Waits (up to five seconds) until `count` bytes have arrived; what has arrived.
    std::string WaitFor(std::size_t count);
    [[nodiscard]] std::string Received() {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    // Sends bytes to the accepted client, waiting (up to five seconds) for the accept.
    void Send(const std::string& bytes);
    [[nodiscard]] bool accepted() const { return m_accepted; }

private:
    bool WaitReadable(int fd) const;

    boost::asio::io_context m_context;
    boost::asio::ip::tcp::acceptor m_acceptor{m_context};
    boost::asio::ip::tcp::socket m_socket{m_context};
    bool m_listening = false;
    int m_port = 0;
    std::atomic<bool> m_accepted{false};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::string m_received;
    std::thread m_thread;
};

}  // namespace moon::test
