#pragma once
// One TCP connection to a game server or gateway. The scripts connect it, call Update
// every frame (which hands them the connect result and closes the connection after a
// failure), read what has arrived without waiting and send synchronously (handshakes)
// or asynchronously (game frames, heartbeats). Failures never reach the caller: they
// are logged, reported (RecordMsg), and set a flag that the next Update acts on.
//
// Threads: every call is the main thread's. Writes, and connect and send completions,
// run on the socket worker thread (net/detail/NetWorker.h) and touch only the link's
// state, under its lock. All sends go through one queue in order, one write in flight
// at a time (carrying everything queued when it began), so a synchronous send (which
// waits for its bytes, up to the 5-second send time-out) and asynchronous ones never
// interleave their bytes. Host names resolve as a literal
// address, then through the engine's Resolver table, then the system's resolver.
//
//   layer.SetConnectCallback([](bool connected) { ... });
//   layer.Connect("127.0.0.1", 4000, false);   // the result arrives in a later Update

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/Bytes.h"

namespace moon {

namespace detail {
struct SocketLink;
}

class SocketLayer {
public:
    static constexpr int TIMEOUT_MS = 5000;
    // Sends at least this long, and exactly this long (a frame of a one-byte payload),
    // are reported as they go out.
    static constexpr std::size_t LARGE_SEND = 60000;
    static constexpr std::size_t ONE_BYTE_FRAME = 5;

    SocketLayer();
    ~SocketLayer();
    SocketLayer(const SocketLayer&) = delete;
    SocketLayer& operator=(const SocketLayer&) = delete;

    using ConnectDelegate = std::function<void(bool connected)>;
    void SetConnectCallback(ConnectDelegate callback) { connectDelegate = std::move(callback); }

    void Connect(const std::string& host, std::int32_t port, bool isbgp);
    void Update();
    // Reads what has arrived into `buffer` (at most its size) and answers the count; 0
    // when nothing is there, no socket, or the peer closed (which the next Update acts on).
    std::int32_t Receive(std::span<std::uint8_t> buffer);
    void SendBytes(std::span<const std::uint8_t> buffer);
    void SendBytesAsync(std::span<const std::uint8_t> buffer);
    void Close();

    // Socket present, connected, and the peer has not closed.
    [[nodiscard]] bool Connected() const;
    // Socket present and connected.
    [[nodiscard]] bool ConnectedSimple() const;

    std::string serverHost;
    std::int32_t serverPort = 0;
    std::uint8_t SocketNameType = 0;

private:
    ConnectDelegate connectDelegate;
    bool _isbgp = false;
    // Shared with the completions, which may outlive a Close (they then find their
    // socket gone and do nothing).
    std::shared_ptr<detail::SocketLink> m_link;
};

}  // namespace moon
