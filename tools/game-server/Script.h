#pragma once
// The game server's script: how it answers game messages and which faults it injects.
// One JSON object; every key is optional and an unknown key, a value of the wrong kind
// or out of range is refused with a message naming it. No script answers every game
// message with its echo and injects nothing.
//
//   {
//     "onMessage": "echo",            how a game message is answered: "echo" (a buff
//                                     frame, type 03, whose body is the payload),
//                                     "none", or a list of rules, of which the first
//                                     whose "match" (hex) begins the payload answers:
//                                       [{"match": "0a01", "frames": ["0301ff", "echo"]},
//                                        {"frames": []}]
//                                     A rule without "match" matches every payload; a
//                                     payload no rule matches is not answered. Each
//                                     entry of "frames" is one downstream frame written
//                                     as the hex of its type byte and body (the server
//                                     puts the length in front), or "echo".
//     "push": {                       a frame sent unasked to every connection in
//       "everyMs": 100,               session, every everyMs (1 to 3,600,000) from its
//       "frame": "03aabb",            handshake on, `times` times per connection
//       "times": 5                    (absent: until the connection closes)
//     },
//     "dropAfterFrames": 3,           a connection is dropped once it has handled this
//                                     many game frames (1 or more)
//     "dropProbability": 0.05,        after each game frame, the chance (0 to 1) that
//                                     the connection is dropped
//     "delayMs": 20,                  everything written leaves this many ms (0 to
//                                     60,000) after what caused it, in order
//     "splitReplies": true,           writes go out in pieces with pauses between, to
//                                     exercise the client's reassembly: true is one byte
//                                     each, 1 ms apart; {"bytes": 3, "pauseMs": 2}
//                                     chooses (bytes 1 or more, pauseMs 0 to 1,000)
//     "garbageAfterConnect": "ff00",  raw bytes written right after every connect and
//                                     reconnect reply (the client counts any frames
//                                     they form, so its received count drifts)
//     "startSequence": 41,            the send sequence a new session starts from (0
//                                     to 2,000,000,000); absent: random from 1 to 1,000
//     "gatewayReply": "010000",       the three raw bytes that answer a gateway request
//     "keepFrames": 10000,            frames each session keeps for replay after a
//                                     reconnect (1 to 1,000,000)
//     "seed": 7                       seeds start sequences and drops, for repeatable
//                                     runs; absent: a random seed. Session guids always
//                                     come from the operating system.
//   }
//
// A dropped connection has handled its frame: the answers are in the session's replay
// log but never written, and the socket closes at once. The session stays, so a client
// that reconnects with its guid gets them replayed.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Bytes.h"

namespace moon::tools::game {

// One frame of an answer: the downstream frame's type byte and body, or the echo of
// the payload being answered.
struct ReplyFrame {
    bool echo = false;
    Bytes frame{};  // type byte first; empty when `echo` (or a frame with length 0)
};

struct ReplyRule {
    Bytes match{};  // a prefix of the payload; empty matches every payload
    std::vector<ReplyFrame> frames{};
};

struct PushFrame {
    std::chrono::milliseconds every{100};
    Bytes frame{};
    std::optional<int> times{};  // per connection; empty: no end
};

struct SplitWrites {
    std::size_t bytes = 1;
    std::chrono::milliseconds pause{1};
};

struct GameScript {
    static constexpr std::size_t DEFAULT_KEEP_FRAMES = 10000;

    std::vector<ReplyRule> rules{ReplyRule{.frames = {ReplyFrame{.echo = true}}}};
    std::optional<PushFrame> push{};
    std::optional<int> dropAfterFrames{};
    double dropProbability = 0.0;
    std::chrono::milliseconds delay{0};
    std::optional<SplitWrites> split{};
    Bytes garbageAfterConnect{};
    std::optional<std::int32_t> startSequence{};
    std::array<std::uint8_t, 3> gatewayReply{0x01, 0x00, 0x00};
    std::size_t keepFrames = DEFAULT_KEEP_FRAMES;
    std::optional<std::uint64_t> seed{};

    // The answer to a game message's payload: the frames (type byte and body) of the
    // first matching rule, echoes filled in; empty when no rule matches.
    [[nodiscard]] std::vector<Bytes> Answer(std::span<const std::uint8_t> payload) const;
};

// The script in `json`, or the first problem found.
[[nodiscard]] std::expected<GameScript, std::string> ParseGameScript(std::string_view json);
// The script in a file; a missing file or bad JSON is named with the path.
[[nodiscard]] std::expected<GameScript, std::string> LoadGameScript(const std::filesystem::path& file);

}  // namespace moon::tools::game
