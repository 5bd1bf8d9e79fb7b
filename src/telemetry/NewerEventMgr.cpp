#include "telemetry/NewerEventMgr.h"

#include <cctype>
#include <chrono>
#include <cstdio>

#include <openssl/evp.h>

#include "common/FirstUtil.h"
#include "common/Log.h"
#include "engine/Clock.h"
#include "telemetry/TelemetryConfig.h"

namespace moon {

namespace {

constexpr const char* EVENT_PATH = "/event_log";

std::string Hex(std::span<const std::uint8_t> bytes, bool upper) {
    std::string text;
    // Room for two hex digits and the terminating null.
    char digits[3];
    for (std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, upper ? "%02X" : "%02x", byte);
        text += digits;
    }
    return text;
}

}  // namespace

void NewerEventMgr::Init() {
    key = TelemetryConfig::FunnelSigningKey();
    // Send does not read host; it takes its address from FunnelEndpoint.
    if (FirstUtil::IsPCQQ) host = FirstUtil::SimpleStringXor(TelemetryConfig::FunnelScrambledHost());
}

void NewerEventMgr::Send(int eventId) {
    if (!FirstUtil::IsPCQQ) return;
    auto now = std::chrono::duration_cast<std::chrono::seconds>(Clock::Current().Now().time_since_epoch()).count();
    std::string endpoint = TelemetryConfig::FunnelEndpoint();
    if (endpoint.empty()) return;
    std::string url = endpoint + EVENT_PATH;
    if (!Post) {
        Log::Warn("NewerEventMgr: no poster is installed; event " + std::to_string(eventId) + " is not sent");
        return;
    }
    Post(url, EventForm(eventId, now));
}

NewerEventMgr::Form NewerEventMgr::EventForm(int eventId, std::int64_t eventTime) {
    std::string time = std::to_string(eventTime);
    // The parts are joined without separators: time 1700000000 and version "1.0" hash as
    // "17000000001.0" followed by the key. The form carries the same time and version, so a holder
    // of the key can recompute the signature from it.
    std::string flag = MD5Str(time + version + key);
    // toupper is undefined for negative char values, hence the cast to unsigned char.
    for (char& c : flag) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return {{"game", game},
            {"platform", platform},
            {"server", server},
            {"time", time},
            {"happend_time", time},
            {"version", version},
            {"flag", flag},
            {"channel", channel},
            {"device", device},
            {"role_id", role_id},
            {"account_name", account_name},
            {"user_ip", user_ip},
            {"event_id", std::to_string(eventId)},
            {"did", did},
            {"game_version", game_version},
            {"os", os},
            {"os_version", os_version},
            {"device_name", device_name},
            {"screen", screen},
            {"mno", mno},
            {"nm", nm}};
}

std::expected<Bytes, std::string> NewerEventMgr::MD5Hash(std::span<const std::uint8_t> data) {
    if (data.empty()) return std::unexpected(std::string("data"));
    Bytes digest(16);
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_md5(), nullptr) != 1 || size != 16) {
        return std::unexpected(std::string("data"));
    }
    return digest;
}

std::string NewerEventMgr::MD5Str(std::string_view text) {
    Bytes digest(16);
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_md5(), nullptr);
    return Hex(digest, false);
}

void NewerEventMgr::Reset() {
// Expands to one assignment per listed field, so a field added to the list is reset too.
#define MOON_NEWER_EVENT_RESET(name, initial) name = initial;
    MOON_NEWER_EVENT_FIELDS(MOON_NEWER_EVENT_RESET)
#undef MOON_NEWER_EVENT_RESET
    Post = nullptr;
}

}  // namespace moon
