#pragma once
// Cuts the frames a client sends out of the bytes its connection receives, and checks
// and descrambles them. An upstream frame is "length L (2 bytes), verify (2 bytes),
// payload scrambled from the frame's sequence number"; the client's heartbeat is the
// raw "00 01 05". The reader cannot know a frame's sequence number from its bytes, so
// the caller names the one it expects with each call: a frame sent under any other
// number fails its verify field, exactly as a real server sees a client out of step.
//
// Anything that is not a frame (a length of 0, a length of 1 not followed by the
// heartbeat's type byte, a verify field that does not add up) makes the reader Bad for
// good: the connection it serves has lost its framing and is closed. It holds at most
// one frame plus the last chunk received. Used by one connection at a time, on its
// strand.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/Bytes.h"

namespace moon::tools::game {

enum class UpstreamKind {
    None,       // no complete frame buffered yet
    Heartbeat,  // "00 01 05"
    Frame,      // a frame that verified; its payload descrambled
    Bad,        // the bytes are not a frame; `problem` says why
};

struct Upstream {
    UpstreamKind kind = UpstreamKind::None;
    Bytes payload{};
    std::string problem{};
};

class UpstreamReader {
public:
    // The longest frame: its length field and the 65,535 bytes it can count.
    static constexpr std::size_t MAX_FRAME = 2 + 0xFFFF;

    void Append(std::span<const std::uint8_t> bytes);
    // The next thing at the front of the buffer, taken out of it; `sendID` is the
    // sequence number the caller expects a frame to carry.
    [[nodiscard]] Upstream Next(std::int32_t sendID);

    [[nodiscard]] std::size_t buffered() const { return m_buffer.size() - m_start; }

    // The payload of a whole upstream frame (length and verify fields included) sent
    // under `sendID`, or nothing when its verify field does not match; `verify` gets
    // the value the field should have held.
    [[nodiscard]] static std::optional<Bytes> Descramble(std::span<const std::uint8_t> frame, std::int32_t sendID,
                                                         std::uint16_t& verify);

private:
    Bytes m_buffer;
    std::size_t m_start = 0;  // bytes before it are consumed
    bool m_bad = false;
};

}  // namespace moon::tools::game
