#pragma once
// The codec of the connection to the game server. Upstream frames (client to server)
// are "length, verify, scrambled payload": the length counts the verify field and the
// payload, the payload is scrambled pair by pair with the scramble table starting at
// the frame's sequence number, and the verify field is the seed (sequence number
// squared, modulo the seed modulus) plus the sum of the plain pairs, modulo 65536.
// Downstream frames (server to client) are "length, type, body", taken as they arrive.
// All integers are big-endian. The scramble table (128 entries) and the seed modulus
// are this deployment's (build configuration "wire"), the same on the game server.
//
// Cutting a frame out of a receive buffer hands it to the scripts by type: buff frames
// to the frame listener (ListenerToc), pong frames to the heartbeat listener (HeartToc),
// which the Lua host sets. Stateless apart from the table, which is read once and never
// changes; the listeners are called on the thread that cuts the frame (the main one).
//
//   Bytes frame = CProto::WrapperBytes(payload, sendID);
//   while (CProto::BytesToProto(buffer, socketType, recvLen) >= 0) {}

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/Bytes.h"

namespace moon::Client {

enum class PType : std::int32_t {
    none = -1,    // no complete frame
    connect = 2,  // connect and reconnect, request and reply
    buff = 3,     // game message
    json = 4,     // defined, never dispatched
    ping = 5,     // heartbeat request
    pong = 6,     // heartbeat answer
};

// A frame the codec will not build or a value it will not write: raised to the caller,
// and nothing is sent.
class WireError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CProto {
public:
    static constexpr int PackHeadSize = 2;
    static constexpr int PackVerifySize = 2;
    // The largest payload whose length field fits 16 bits.
    static constexpr std::size_t MAX_PAYLOAD = 65535 - PackVerifySize;
    // The largest block content the serializer writes (its count is a signed 16 bits).
    static constexpr std::size_t MAX_BLOCK = 32767;

    // Entry k mod 128 of the scramble table; a negative k is a WireError.
    [[nodiscard]] static std::int32_t MaskEntry(std::int64_t k);
    [[nodiscard]] static std::int64_t SeedModulus();
    // The verify field's starting value for a sequence number: its square, computed
    // exactly, modulo the seed modulus.
    [[nodiscard]] static std::uint16_t Seed(std::int32_t sendID);

    // The upstream frame of a payload (payload length + 4 bytes); a payload over
    // MAX_PAYLOAD or a negative sendID is a WireError.
    [[nodiscard]] static Bytes WrapperBytes(std::span<const std::uint8_t> payload, std::int32_t sendID);
    // The same frame into `frame`, whose storage is reused: the session layer's form,
    // which builds every frame in one buffer.
    static void WrapperBytes(std::span<const std::uint8_t> payload, std::int32_t sendID, Bytes& frame);
    [[nodiscard]] static Bytes ProtoToBytes(std::span<const std::uint8_t> payload, std::int32_t sendID) {
        return WrapperBytes(payload, sendID);
    }
    // Scrambles bytes 4… of a frame in place and writes its verify field.
    static std::span<std::uint8_t> enc(std::span<std::uint8_t> frame, std::int32_t sendID);

    // The length field of the first frame when the whole frame is in the first
    // `recvLen` bytes, else -1 (also with fewer than 3 bytes, or recvLen past the buffer).
    [[nodiscard]] static int UnWrapperBytes(std::span<const std::uint8_t> buffer, int recvLen);
    // Cuts the first complete frame out of the front of the buffer (the rest moves
    // down and recvLen shrinks), hands buff and pong frames to the listeners, and
    // answers its type byte; -1 (nothing changed) without a complete frame. A frame
    // whose length field is 0 has no type byte: it is cut out like any other, answers
    // type 0 and reaches no listener.
    static int BytesToProto(std::span<std::uint8_t> buffer, std::uint8_t socketType, int& recvLen);
    // The same for the frame at `start` of the first `recvLen` bytes, handed on in place
    // and passed over (`start` moves on); nothing moves. The session layer's form: it
    // cuts every frame of a read this way and moves the rest down once.
    static int CutFrame(std::span<const std::uint8_t> buffer, std::uint8_t socketType, int& start, int recvLen);

    // The scripts' listeners, set by the Lua host; empty: the frame goes nowhere. The
    // frame is the downstream frame without its length field, type byte first.
    using FrameListener = std::function<void(std::span<const std::uint8_t> frame, std::uint8_t socketType)>;
    static inline FrameListener ListenerToc;
    static inline FrameListener HeartToc;

    // Big-endian bytes of a number; floats as their IEEE 754 bit patterns.
    [[nodiscard]] static std::array<std::uint8_t, 2> BitConvertToBytes(std::int16_t v);
    [[nodiscard]] static std::array<std::uint8_t, 4> BitConvertToBytes(std::int32_t v);
    [[nodiscard]] static std::array<std::uint8_t, 8> BitConvertToBytes(std::int64_t v);
    [[nodiscard]] static std::array<std::uint8_t, 4> BitConvertToBytes(float v);
    [[nodiscard]] static std::array<std::uint8_t, 8> BitConvertToBytes(double v);
    // The 32-bit number whose big-endian bytes start at `at`, as the handshake replies
    // and the reconnect request carry it.
    [[nodiscard]] static std::int32_t Int32FromBytes(const std::uint8_t* at) {
        return static_cast<std::int32_t>((std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
                                         (std::uint32_t{at[2]} << 8) | at[3]);
    }

private:
    // Hands a frame (type byte first) to its listener; answers its type, 0 for none.
    static int Dispatch(std::span<const std::uint8_t> frame, std::uint8_t socketType);
};

}  // namespace moon::Client
