#pragma once
// One logical connection to the game server: the connect and reconnect handshakes, the
// optional gateway step, the send and receive sequence counts, game frames and
// heartbeats out, and every received frame pumped to the scripts (through CProto's
// listeners, with this layer's connection type). The scripts create it, connect its
// `client`, and drive every step: each handshake is a request followed by a check
// they call once per frame until it answers 2.
//
// The receive buffer holds 65,536 bytes, filled 1,024 at a time and never past its
// end. A downstream frame may declare up to 65,537 bytes in all, which can never fit:
// such a frame closes the connection with a report instead of waiting for ever. A session keeps its
// guid and counts across Close(false), so a new connection can resume it; Close(true)
// ends it. Main thread.
//
//   layer.client->Connect(host, port, false);
//   // … once connected: layer.DoConnect(); then each frame until layer.DoCheckConnectBack() == 2
//   layer.ReceiveAll();  // every frame from then on

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "engine/Bytes.h"
#include "net/SocketLayer.h"

namespace moon {

class ProtoLayer {
public:
    static constexpr std::size_t BUFFER_SIZE = 1024;
    static constexpr std::size_t RECV_BUFFER_SIZE = 65536;
    using Guid = std::array<std::uint8_t, 16>;

    ProtoLayer();

    void SetType(std::uint8_t socketNameType);

    void DoConnect();
    // 0 the reply is not complete yet; 1 a complete frame that is not a connect reply
    // (left in the buffer); 2 connected: guid and send sequence taken.
    std::int32_t DoCheckConnectBack();
    // Needs a guid from an earlier connect.
    void DoReconnect();
    std::int32_t DoCheckReconnectBack();
    void DoGatewayConnect(std::span<const std::uint8_t> connectBytes);
    // 0 and nothing, or 2 and the five reply bytes (the seeded length and the three
    // received).
    std::tuple<std::int32_t, std::optional<Bytes>> DoCheckGatewayBack(bool isReconnect);
    void DoResetGatewayRev() { ClearBuffer(); }

    void SetHeartBeatCallback(std::function<void()> callback) { _heartbeatCallback = std::move(callback); }
    // Reads everything that has arrived and delivers every complete frame.
    void ReceiveAll();
    void SendBytes(std::span<const std::uint8_t> payload) { SendBytes2(payload); }
    // The sequence number the frame went out with; 0 without a client.
    std::int32_t SendBytes2(std::span<const std::uint8_t> payload);
    void SendHeartbeat();
    void Close(bool resetConnect);

    static void Destroy() {}

    std::shared_ptr<SocketLayer> client;
    std::optional<Guid> guid;
    std::uint8_t SocketNameType = 0;

    [[nodiscard]] std::int32_t SendPackId() const { return m_sendPackID; }
    [[nodiscard]] std::int32_t RecvPackId() const { return m_recvPackId; }
    [[nodiscard]] int RecvLen() const { return recvLen; }

private:
    // Forgets everything received (and any cut in progress).
    void ClearBuffer() {
        recvLen = 0;
        m_cutAt = 0;
    }
    // What the next read asks for: BUFFER_SIZE, or the room left when that is less.
    [[nodiscard]] std::size_t ChunkSize() const;
    // One read of ChunkSize() bytes at most appended to the buffer; the count read.
    int ReadChunk();
    // Closes the connection when the front frame can never fit; whether it did.
    bool CloseIfTooLarge();

    std::vector<std::uint8_t> recvBuf = std::vector<std::uint8_t>(RECV_BUFFER_SIZE);
    int recvLen = 0;
    int m_cutAt = 0;  // while ReceiveAll cuts frames: the bytes before it are taken
    std::int32_t m_sendPackID = 0;
    std::int32_t m_recvPackId = 0;
    std::array<std::uint8_t, BUFFER_SIZE> _bufferCache{};
    // Every upstream frame is built here, so sending allocates nothing.
    Bytes _sendCache;
    static constexpr std::array<std::uint8_t, 3> _heartPack = {0, 1, 5};
    std::function<void()> _heartbeatCallback;
};

}  // namespace moon
