/*
 * Exposes the game-server connection to Lua scripts. Member functions that already suit a script
 * are bound directly; small free functions adapt the rest, turning Lua callbacks into
 * std::function, copying session state into Bytes and picking one of several overloads. Nothing is
 * stored here: state lives in the bound objects, which the factories hand out as shared pointers.
 * Scripts drive every step, so the connect callback runs inside their Update call and the
 * heartbeat callback inside ReceiveAll.
 */
#include "net/NetBindings.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "lua/LuaClass.h"
#include "lua/LuaFunction.h"
#include "net/CProto.h"
#include "net/ProtoLayer.h"

namespace moon {

namespace {

using Client::CProto;

// ---- SocketLayer -----------------------------------------------------------------------

std::shared_ptr<SocketLayer> NewSocketLayer() { return std::make_shared<SocketLayer>(); }

void SetConnectCallback(SocketLayer& layer, const LuaFunction<void(bool)>& callback) {
    if (!callback) {
        // An empty callback must arrive as nullptr: wrapped in the lambda below it would look set,
        // pass the check in SocketLayer::Update and then be called.
        layer.SetConnectCallback(nullptr);
        return;
    }
    layer.SetConnectCallback([callback](bool connected) { callback(connected); });
}

// At most `size` bytes of what has arrived (a script asks with its chunk size).
Bytes ReceiveUpTo(SocketLayer& layer, std::int32_t size) {
    // The clamp comes before the cast, because a negative size would turn into a huge unsigned
    // one. A size of 0 or less gives an empty buffer, for which Receive answers 0.
    Bytes buffer(static_cast<std::size_t>(std::clamp(size, 0, 65536)));
    // Receive never answers a negative count, so this only shrinks: 300 bytes arrived for a size
    // of 1024 leave 300. An empty result can mean nothing yet, a closed peer or an error; the last
    // two surface at the next Update.
    buffer.resize(static_cast<std::size_t>(layer.Receive(buffer)));
    return buffer;
}

// Peeks at the socket on each read, so it notices a peer that has closed; ConnectedSimple checks
// only the link's own state.
bool IsConnected(const SocketLayer& layer) { return layer.Connected(); }
bool IsConnectedSimple(const SocketLayer& layer) { return layer.ConnectedSimple(); }

void BindSocketLayer(LuaEnv& env) {
    LuaClass<SocketLayer>(env, "SocketLayer")
        .Constructor<&NewSocketLayer>()
        .Method<&SetConnectCallback>("SetConnectCallback")
        .Method<&SocketLayer::Connect>("Connect")
        .Method<&SocketLayer::Update>("Update")
        .Method<&ReceiveUpTo>("Receive")
        .Method<&SocketLayer::SendBytes>("SendBytes")
        .Method<&SocketLayer::SendBytesAsync>("SendBytesAsync")
        .Method<&SocketLayer::Close>("Close")
        .Property<&IsConnected>("Connected")
        .Property<&IsConnectedSimple>("ConnectedSimple")
        .Field<&SocketLayer::serverHost>("serverHost")
        .Field<&SocketLayer::serverPort>("serverPort")
        .Field<&SocketLayer::SocketNameType>("SocketNameType");
}

// ---- ProtoLayer ------------------------------------------------------------------------

std::shared_ptr<ProtoLayer> NewProtoLayer() { return std::make_shared<ProtoLayer>(); }

void SetHeartBeatCallback(ProtoLayer& layer, const LuaFunction<void()>& callback) {
    if (!callback) {
        layer.SetHeartBeatCallback(nullptr);
        return;
    }
    // Called once per pong frame, from within ReceiveAll's cutting loop.
    layer.SetHeartBeatCallback([callback] { callback(); });
}

// Shares ownership, so a script that keeps the client keeps it alive after the layer is gone.
std::shared_ptr<SocketLayer> ClientOf(const ProtoLayer& layer) { return layer.client; }
std::optional<Bytes> GuidOf(const ProtoLayer& layer) {
    // No guid exists before the first connect reply or after Close(true); Close(false) keeps it
    // for a reconnect.
    if (!layer.guid) return std::nullopt;
    return Bytes(layer.guid->begin(), layer.guid->end());
}
// SetType is the way to change this, as it updates the client's type too.
std::uint8_t TypeOf(const ProtoLayer& layer) { return layer.SocketNameType; }
// The last number used: the next SendBytes2 goes out with this plus one.
std::int32_t SendPackId(const ProtoLayer& layer) { return layer.SendPackId(); }
// Counts received frames other than ping and pong; DoReconnect sends it to the server.
std::int32_t RecvPackId(const ProtoLayer& layer) { return layer.RecvPackId(); }

void BindProtoLayer(LuaEnv& env) {
    LuaClass<ProtoLayer>(env, "ProtoLayer")
        .Constructor<&NewProtoLayer>()
        .Method<&ProtoLayer::SetType>("SetType")
        .Method<&ProtoLayer::DoConnect>("DoConnect")
        .Method<&ProtoLayer::DoCheckConnectBack>("DoCheckConnectBack")
        .Method<&ProtoLayer::DoReconnect>("DoReconnect")
        .Method<&ProtoLayer::DoCheckReconnectBack>("DoCheckReconnectBack")
        .Method<&ProtoLayer::DoGatewayConnect>("DoGatewayConnect")
        .Method<&ProtoLayer::DoCheckGatewayBack>("DoCheckGatewayBack")
        .Method<&ProtoLayer::DoResetGatewayRev>("DoResetGatewayRev")
        .Method<&SetHeartBeatCallback>("SetHeartBeatCallback")
        .Method<&ProtoLayer::ReceiveAll>("ReceiveAll")
        .Method<&ProtoLayer::SendBytes>("SendBytes")
        .Method<&ProtoLayer::SendBytes2>("SendBytes2")
        .Method<&ProtoLayer::SendHeartbeat>("SendHeartbeat")
        .Method<&ProtoLayer::Close>("Close")
        .Static<&ProtoLayer::Destroy>("Destroy")
        .Property<&ClientOf>("client")
        .Property<&GuidOf>("guid")
        .Property<&TypeOf>("SocketNameType")
        .Property<&SendPackId>("m_sendPackID")
        .Property<&RecvPackId>("m_recvPackId");
}

// ---- CProto ----------------------------------------------------------------------------

Bytes WrapperBytes(std::span<const std::uint8_t> payload, std::int32_t sendID) {
    // Naming the overload here gives the binding a single function to point at. An oversized
    // payload or a negative sendID raises WireError.
    return CProto::WrapperBytes(payload, sendID);
}
std::int32_t UnWrapperBytes(std::span<const std::uint8_t> buffer, std::int32_t recvLen) {
    return CProto::UnWrapperBytes(buffer, recvLen);
}
// A number's big-endian bytes in the width the script names, for building payloads.
template <class T>
Bytes BigEndian(T v) {
    // T selects the overload and so the width: 258 becomes 01 02 as Int16Bytes but 00 00 01 02 as
    // Int32Bytes.
    const auto bytes = CProto::BitConvertToBytes(v);
    return Bytes(bytes.begin(), bytes.end());
}

void BindCProto(LuaEnv& env) {
    LuaClass<CProto>(env, "CProto")
        .Static<&WrapperBytes>("WrapperBytes")
        .Static<&WrapperBytes>("ProtoToBytes")
        .Static<&UnWrapperBytes>("UnWrapperBytes")
        .Static<&BigEndian<std::int16_t>>("Int16Bytes")
        .Static<&BigEndian<std::int32_t>>("Int32Bytes")
        .Static<&BigEndian<std::int64_t>>("Int64Bytes")
        .Static<&BigEndian<float>>("SingleBytes")
        .Static<&BigEndian<double>>("DoubleBytes");
}

}  // namespace

void BindNet(LuaEnv& env) {
    // These values repeat Client::PType by hand, so a change there must be made here too.
    LuaEnum(env, "PType", {{"none", -1}, {"connect", 2}, {"buff", 3}, {"json", 4}, {"ping", 5}, {"pong", 6}});
    BindSocketLayer(env);
    BindProtoLayer(env);
    BindCProto(env);
}

}  // namespace moon
