// FirstUtil: applying the packed and downloaded settings texts, and the review window.
#include <chrono>
#include <optional>

#include "common/BuildConfig.h"
#include "common/FirstUtil.h"
#include "common/Log.h"
#include "common/detail/TextScan.h"
#include "engine/Clock.h"
#include "engine/Device.h"

namespace moon {

namespace {

constexpr auto REVIEW_WINDOW = std::chrono::days(5);

bool IsDebugCode(std::string_view value) { return value == BuildConfig::Get().debugCode; }

// An int setting from a text that should hold one; anything else keeps the setting as it
// was, with a line saying so.
void ApplyInt(std::string_view file, std::string_view key, std::string_view value, int& setting) {
    if (auto number = detail::ParseDecimal(value)) {
        setting = *number;
        return;
    }
    Log::Error(FormatText("{0}: {1} \"{2}\" is not a decimal integer; keeping {3}", file, key, value, setting));
}

// If the text has several version lines the last one wins; with none, the version keeps its value.
// Moving the value is fine because the pairs belong to this loop alone.
void ApplyVersion(std::string_view versionTxt, std::string& version) {
    for (auto& [key, value] : FirstUtil::ReadKeyValues(versionTxt)) {
        if (key == "version") version = std::move(value);
    }
}

// Reads the digits at `pos` (between `minDigits` and `maxDigits` of them) and moves past them.
std::optional<int> ReadNumber(std::string_view text, std::size_t& pos, std::size_t minDigits, std::size_t maxDigits) {
    std::size_t start = pos;
    int value = 0;
    // The digit limit also bounds the value: callers ask for at most four digits, so the int
    // cannot overflow. A longer run of digits stops at the limit and leaves the rest for the
    // caller to reject.
    while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    if (pos - start < minDigits) return std::nullopt;
    return value;
}

// On a mismatch `pos` stays where it was, which lets the date parser use this to probe for the
// optional seconds.
bool ReadChar(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// "yyyy-MM-dd HH:mm:ss" and its plain relatives: "/" or "." between the date's parts,
// one-digit months, days and hours, "T" before the time, no seconds, or no time at all
// (midnight). Local time; anything else is none.
std::optional<LocalDateTime> ParseLocalDateTime(std::string_view text) {
    text = detail::TrimAscii(text);
    std::size_t pos = 0;
    LocalDateTime t;
    // Traced with "2024/3/5T9:07": the year ends at position 4, "/" becomes the separator, month 3
    // and day 5 lead to the "T" at position 8, then hour 9 and minute 7 reach the end. No ":"
    // follows, so the seconds keep their default.
    auto year = ReadNumber(text, pos, 4, 4);
    if (!year || pos >= text.size()) return std::nullopt;
    // The first separator is remembered and required again after the month, so "2024-03/05" is
    // refused.
    char separator = text[pos];
    if (separator != '-' && separator != '/' && separator != '.') return std::nullopt;
    ++pos;
    auto month = ReadNumber(text, pos, 1, 2);
    if (!month || !ReadChar(text, pos, separator)) return std::nullopt;
    auto day = ReadNumber(text, pos, 1, 2);
    if (!day) return std::nullopt;
    t.year = *year;
    t.month = *month;
    t.day = *day;
    if (pos < text.size()) {
        if (text[pos] == 'T') {
            ++pos;
        } else {
            if (text[pos] != ' ') return std::nullopt;
            while (pos < text.size() && text[pos] == ' ') ++pos;
        }
        auto hour = ReadNumber(text, pos, 1, 2);
        if (!hour || !ReadChar(text, pos, ':')) return std::nullopt;
        auto minute = ReadNumber(text, pos, 2, 2);
        if (!minute) return std::nullopt;
        t.hour = *hour;
        t.minute = *minute;
        if (ReadChar(text, pos, ':')) {
            auto second = ReadNumber(text, pos, 2, 2);
            if (!second) return std::nullopt;
            t.second = *second;
        }
        // Anything after the time, such as a "Z" or a fraction of a second, makes the whole text
        // invalid.
        if (pos != text.size()) return std::nullopt;
    }
    std::chrono::year_month_day date{std::chrono::year{t.year}, std::chrono::month(static_cast<unsigned>(t.month)),
                                     std::chrono::day(static_cast<unsigned>(t.day))};
    // ReadNumber checks digits, not ranges. The calendar check refuses month 0 or 13 and 30
    // February, leap years included; the clock fields are checked by hand, and a second of 60 is
    // refused.
    if (!date.ok() || t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
    return t;
}

// In the review window the review address stands in for the update address.
void ApplyReviewAddress() {
    if (!FirstUtil::devUpdateUrl.empty() && FirstUtil::IsInShenHeStatus()) {
        FirstUtil::updateUrlTemplate = FirstUtil::devUpdateUrl;
    }
}

}  // namespace

// Keys may come in any order, and a repeated key overwrites the earlier one. Some keys, such as
// update_url and SDKName, accept an empty value and are cleared by it; those guarded by
// value.empty() keep their previous setting. Unknown keys are ignored.
void FirstUtil::ApplyPackedSettings(std::string_view versionTxt, std::string_view gameDefineTxt,
                                    std::string_view constDefineTxt) {
    ApplyVersion(versionTxt, PackVersion);
    for (auto& [key, value] : ReadKeyValues(gameDefineTxt)) {
        if (key == "SDKName") {
            SDKName = value;
        } else if (key == "id") {
            ApkId = value;
            PackageName = Device::Info().identifier;
            IsDemo = value == DEMO_APK_ID;
            IsPCQQ = value == PCQQ_APK_ID;
        } else if (key == "platform") {
            // The line only says "this build has a platform folder"; which one is the build's.
            platform = BuildConfig::Get().platform;
        } else if (key == "update_url") {
            updateUrlTemplate = value;
        } else if (key == "isShowLog") {
            IsShowLog = IsDebugCode(value);
        } else if (key == "mixCodePre") {
            mixCodePre = value;
        } else if (key == "Langs") {
            // A non-empty list is also what switches the multi-language mode on; nothing here
            // switches it off again.
            if (!value.empty()) {
                IsMutLang = true;
                Langs = value;
            }
        } else if (key == "defaultLang") {
            if (!value.empty()) DefaultLang = value;
        } else if (key == "apmHost") {
            if (!value.empty()) apmHost = value;
        } else if (key == "apmDnsIp") {
            if (!value.empty()) apmDnsIp = value;
        } else if (key == "devUpdateUrl") {
            if (!value.empty()) devUpdateUrl = value;
        } else if (key == "buildDateTime") {
            if (!value.empty()) buildDateTime = value;
        }
    }
    for (const auto& [key, value] : ReadKeyValues(constDefineTxt)) {
        // An empty packType is passed over quietly, without the error line ApplyInt would write
        // for text that is not a number.
        if (key == "packType" && !value.empty()) ApplyInt("ConstDefine.txt", key, value, PackType);
    }
    // Has to follow the loop: devUpdateUrl, buildDateTime and update_url can stand in any order,
    // and an update_url read later would replace the review address.
    ApplyReviewAddress();
}

// Writes some of the same settings as ApplyPackedSettings, so the downloaded values win only when
// this is called after it. Keys missing from the out texts leave the packed values standing.
void FirstUtil::ApplyOutSettings(std::string_view outVersionTxt, std::string_view outGameDefineTxt) {
    ApplyVersion(outVersionTxt, OutVersion);
    for (const auto& [key, value] : ReadKeyValues(outGameDefineTxt)) {
        if (key == "update_url") {
            updateUrlTemplate = value;
        } else if (key == "isShowLog") {
            IsShowLog = IsDebugCode(value);
        } else if (key == "nocheck") {
            ApplyInt("out gameDefine.txt", key, value, noCheck);
        }
    }
    // Needed again because an update_url in the out text may just have replaced the review address
    // chosen earlier.
    ApplyReviewAddress();
}

// Without a build time, or with one that cannot be read, the answer is false, so the normal update
// address stays. The limit is inclusive: exactly five days after the build is still in review, one
// second more is not. A build time ahead of the device clock gives a negative age and also counts
// as in review.
bool FirstUtil::IsInShenHeStatus() {
    if (buildDateTime.empty()) return false;
    auto built = ParseLocalDateTime(buildDateTime);
    if (!built) {
        Log::Error("buildDateTime \"" + buildDateTime + "\" is not a local date and time; not in review");
        return false;
    }
    return Clock::Current().Now() - Clock::FromLocal(*built) <= REVIEW_WINDOW;
}

}  // namespace moon
