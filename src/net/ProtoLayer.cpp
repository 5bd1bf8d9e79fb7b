#include "net/ProtoLayer.h"

#include <algorithm>
#include <cstring>

#include "common/FormatText.h"
#include "common/Log.h"
#include "net/CProto.h"
#include "net/HexPairs.h"
#include "net/WireEncoder.h"
#include "telemetry/RecordMsg.h"
#include "telemetry/RecordType.h"

namespace moon {

using Client::CProto;
using Client::PType;

namespace {

constexpr std::uint8_t CONNECT = static_cast<std::uint8_t>(PType::connect);
constexpr int CONNECT_REPLY_LENGTH = 1 + 16 + 4;
constexpr int RECONNECT_REPLY_LENGTH = 5;

}  // namespace

ProtoLayer::ProtoLayer() : client(std::make_shared<SocketLayer>()) {}

void ProtoLayer::SetType(std::uint8_t socketNameType) {
    SocketNameType = socketNameType;
    if (client) client->SocketNameType = socketNameType;
}

std::size_t ProtoLayer::ChunkSize() const {
    return std::min(BUFFER_SIZE, RECV_BUFFER_SIZE - static_cast<std::size_t>(recvLen));
}

int ProtoLayer::ReadChunk() {
    _bufferCache.fill(0);
    if (!client) return 0;
    const std::int32_t n = client->Receive(std::span(_bufferCache).first(ChunkSize()));
    if (n <= 0) return 0;
    std::memcpy(recvBuf.data() + recvLen, _bufferCache.data(), static_cast<std::size_t>(n));
    recvLen += n;
    return CloseIfTooLarge() ? 0 : n;
}

bool ProtoLayer::CloseIfTooLarge() {
    if (recvLen < CProto::PackHeadSize) return false;
    const int declared = ((int{recvBuf[0]} << 8) | recvBuf[1]) + CProto::PackHeadSize;
    // Any frame that fits the buffer is complete once the buffer is full, so a frame
    // too large for it is the only way to wait for ever.
    if (static_cast<std::size_t>(declared) <= RECV_BUFFER_SIZE) return false;
    const std::string text = FormatText("Proto a frame of {0} bytes cannot fit the {1}-byte receive buffer,type:{2}",
                                        declared, RECV_BUFFER_SIZE, static_cast<int>(SocketNameType));
    Log::Error(text);
    RecordMsg::Error(RecordType::SocketReceiveException, text, true);
    client->Close();
    ClearBuffer();
    return true;
}

void ProtoLayer::DoConnect() {
    Log::Debug("Proto DoConnect,type:" + std::to_string(SocketNameType));
    ClearBuffer();
    const std::uint8_t payload[] = {CONNECT};
    client->SendBytes(CProto::WrapperBytes(payload, 0));
    Log::Debug("Proto 发送了connect数据帧");
}

std::int32_t ProtoLayer::DoCheckConnectBack() {
    Log::Debug("Proto DoConnect 接收字节,type:" + std::to_string(SocketNameType));
    ReadChunk();
    m_recvPackId = 0;
    const int length = CProto::UnWrapperBytes(recvBuf, recvLen);
    if (length < 0) return 0;
    // A reply too short for a guid and a sequence is no connect reply either; it stays.
    if (length < CONNECT_REPLY_LENGTH || recvBuf[2] != CONNECT) return 1;
    guid.emplace();
    std::copy_n(recvBuf.begin() + 3, guid->size(), guid->begin());
    m_sendPackID = CProto::Int32FromBytes(&recvBuf[19]);
    const int taken = length + CProto::PackHeadSize;
    recvLen -= taken;
    std::memmove(recvBuf.data(), recvBuf.data() + taken, static_cast<std::size_t>(recvLen));
    return 2;
}

void ProtoLayer::DoReconnect() {
    Log::Debug("Proto DoReconnect,type:" + std::to_string(SocketNameType));
    ClearBuffer();
    if (!guid) {
        Log::Error("Proto DoReconnect without a session to resume,type:" + std::to_string(SocketNameType));
        return;
    }
    Bytes payload{CONNECT};
    Client::Encoder(payload, m_recvPackId);
    payload.insert(payload.end(), guid->begin(), guid->end());
    client->SendBytes(CProto::WrapperBytes(payload, 0));
    Log::Debug("Proto 发送 connect数据帧 m_guid长度：" + std::to_string(guid->size()) + " 字节：" + HexPairs(*guid));
}

std::int32_t ProtoLayer::DoCheckReconnectBack() {
    Log::Debug("Proto DoReconnect 接收字节,type:" + std::to_string(SocketNameType));
    ReadChunk();
    const int length = CProto::UnWrapperBytes(recvBuf, recvLen);
    if (length < 0) return 0;
    if (length != RECONNECT_REPLY_LENGTH || recvBuf[2] != CONNECT) return 1;
    m_sendPackID = CProto::Int32FromBytes(&recvBuf[3]);
    const int taken = length + CProto::PackHeadSize;
    recvLen -= taken;
    std::memmove(recvBuf.data(), recvBuf.data() + taken, static_cast<std::size_t>(recvLen));
    return 2;
}

void ProtoLayer::DoGatewayConnect(std::span<const std::uint8_t> connectBytes) {
    // The gateway answers three bytes; a seeded length of 3 makes them a frame.
    recvBuf[0] = 0;
    recvBuf[1] = 3;
    ClearBuffer();
    recvLen = 2;
    client->SendBytes(connectBytes);
}

std::tuple<std::int32_t, std::optional<Bytes>> ProtoLayer::DoCheckGatewayBack(bool isReconnect) {
    ReadChunk();
    if (!isReconnect) m_recvPackId = 0;
    const int length = CProto::UnWrapperBytes(recvBuf, recvLen);
    if (length < 0) return {0, std::nullopt};
    const int taken = length + CProto::PackHeadSize;
    Bytes reply(recvBuf.begin(), recvBuf.begin() + taken);
    recvLen -= taken;
    std::memmove(recvBuf.data(), recvBuf.data() + taken, static_cast<std::size_t>(recvLen));
    return {2, std::move(reply)};
}

void ProtoLayer::ReceiveAll() {
    for (;;) {
        const std::size_t asked = ChunkSize();
        const int n = ReadChunk();
        // Every complete frame is cut where it lies; what is left moves down once. The
        // cut position is the layer's, so a listener that reads this connection again
        // goes on from where its caller is.
        for (;;) {
            const int type = CProto::CutFrame(recvBuf, SocketNameType, m_cutAt, recvLen);
            if (type < 0) break;
            if (type == static_cast<int>(PType::ping)) continue;
            if (type == static_cast<int>(PType::pong)) {
                if (_heartbeatCallback) _heartbeatCallback();
                continue;
            }
            ++m_recvPackId;
        }
        recvLen -= m_cutAt;
        std::memmove(recvBuf.data(), recvBuf.data() + m_cutAt, static_cast<std::size_t>(recvLen));
        m_cutAt = 0;
        // A read that came back short emptied what had arrived: no need to ask again.
        if (n <= 0 || static_cast<std::size_t>(n) < asked) return;
    }
}

std::int32_t ProtoLayer::SendBytes2(std::span<const std::uint8_t> payload) {
    if (!client) return 0;
    // Built first: a frame that cannot be built is raised to the caller and changes nothing.
    // A server's sequence near the top wraps negative, which the codec refuses.
    const auto sendID = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_sendPackID) + 1);
    CProto::WrapperBytes(payload, sendID, _sendCache);
    m_sendPackID = sendID;
    client->SendBytesAsync(_sendCache);
    return sendID;
}

void ProtoLayer::SendHeartbeat() {
    if (client) client->SendBytesAsync(_heartPack);
}

void ProtoLayer::Close(bool resetConnect) {
    if (client) client->Close();
    ClearBuffer();
    if (resetConnect) {
        guid.reset();
        m_sendPackID = 0;
        m_recvPackId = 0;
    }
}

}  // namespace moon
