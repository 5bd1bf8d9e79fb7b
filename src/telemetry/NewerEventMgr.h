#pragma once
// Funnel events: the stages a new player passes on the way into the game, each posted
// as one signed form to the funnel endpoint of the build configuration ("/event_log",
// plain HTTP), in the PC-platform flavour only (FirstUtil::IsPCQQ); every other flavour
// sends nothing. The launcher sends the first three (StartGame, StartXia,
// CheckUpdateFinish); the scripts fill in the player's fields and may send their own.
//
// The form carries 21 fields in a fixed order, empty ones as empty texts; "flag" signs
// the event time and the protocol version with the build's key (MD5, upper-case hex),
// which is never sent or logged. A post has no callback and is not retried; the poster
// (the asset manager's form post, installed by the app) reports a failed one. Main
// thread; static only.

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Bytes.h"

namespace moon {

struct NewerEventId {
    static constexpr int StartGame = 100;
    static constexpr int StartXia = 101;
    static constexpr int CheckUpdateFinish = 102;
    static constexpr int InitLua = 103;
};

// Every field once: name, start-of-process value. `key` is set from the build
// configuration by Init.
#define MOON_NEWER_EVENT_FIELDS(FIELD) \
    FIELD(key, "")                     \
    FIELD(game, "vmok")                \
    FIELD(platform, "mix_qq")          \
    FIELD(server, "0")                 \
    FIELD(version, "1.0")              \
    FIELD(channel, "")                 \
    FIELD(device, "")                  \
    FIELD(role_id, "0")                \
    FIELD(account_name, "")            \
    FIELD(user_ip, "")                 \
    FIELD(did, "")                     \
    FIELD(game_version, "")            \
    FIELD(os, "")                      \
    FIELD(os_version, "")              \
    FIELD(device_name, "")             \
    FIELD(screen, "")                  \
    FIELD(mno, "")                     \
    FIELD(nm, "")                      \
    FIELD(host, "")

class NewerEventMgr {
public:
#define MOON_NEWER_EVENT_DECLARE(name, initial) static inline std::string name = initial;
    MOON_NEWER_EVENT_FIELDS(MOON_NEWER_EVENT_DECLARE)
#undef MOON_NEWER_EVENT_DECLARE

    using Form = std::vector<std::pair<std::string, std::string>>;
    // Posts a form to an address; the app installs the asset manager's form post.
    using Poster = std::function<void(const std::string& url, const Form& form)>;
    static inline Poster Post;

    // The signing key from the build configuration; in the PC-platform flavour also
    // `host`, which the build carries scrambled.
    static void Init();
    static void Send(int eventId);

    // The form of one event at `eventTime` (seconds since 1970-01-01 UTC), in order.
    [[nodiscard]] static Form EventForm(int eventId, std::int64_t eventTime);
    // MD5 of the bytes (16 bytes); empty input is refused, naming "data".
    [[nodiscard]] static std::expected<Bytes, std::string> MD5Hash(std::span<const std::uint8_t> data);
    // MD5 of the text's bytes as 32 lower-case hexadecimal digits.
    [[nodiscard]] static std::string MD5Str(std::string_view text);

    // Every field back to its start-of-process value (tests).
    static void Reset();
};

}  // namespace moon
