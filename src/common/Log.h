#pragma once
// The framework's logging front. Debug lines go to the console and, while the game
// setting GameDefine::isShowLog is on, into one file per local day under
// Paths::PersistentDataPath() + "log" ("yyyyMMdd.txt", appended, flushed after every
// line, capped at LOG_FILE_MAXSIZE, the last LOG_FILE_COUNT days kept). Warnings,
// records, errors and exceptions go to the console only, where the reporters' log
// capture picks them up.
//
// Callable from any thread: the main thread and the socket workers log at once. Opening,
// rotating and writing the file happen under one lock, so each line reaches the file
// whole and flushed before the next. Console lines are written outside that lock, so a
// console subscriber may itself log. Time comes from Clock::Current().
//
//   Log::Debug("LoadAsset ok: {0}", path);
//   Log::Error("bundle missing: " + name);

#include <atomic>
#include <concepts>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>

#include "common/FormatText.h"
#include "common/GameDefine.h"
#include "engine/Clock.h"

namespace moon {

// Log kinds as flags that combine (the remote monitor filters by them). Log itself
// works with the int level constants of Log below.
enum class LogKind : int {
    NONE = 0,
    DEBUG = 1,
    INFO = 2,
    WARNING = 4,
    ERROR = 8,
    EXCEPT = 16,
    CRITICAL = 32,
};

[[nodiscard]] constexpr LogKind operator|(LogKind a, LogKind b) {
    return static_cast<LogKind>(static_cast<int>(a) | static_cast<int>(b));
}
[[nodiscard]] constexpr LogKind operator&(LogKind a, LogKind b) {
    return static_cast<LogKind>(static_cast<int>(a) & static_cast<int>(b));
}

// The text of whatever a caller logs: strings are used as they are, numbers and bools
// take their ToText form. Lives only for the call it is passed to.
class LogText {
public:
    LogText(std::string_view text) : m_view(text) {}
    LogText(const std::string& text) : m_view(text) {}
    LogText(const char* text) : m_view(text ? text : "") {}
    template <TextArgument T>
        requires(!std::convertible_to<const T&, std::string_view>)
    LogText(const T& object) : m_owned(ToText(object)), m_view(m_owned) {}

    LogText(const LogText&) = delete;
    LogText& operator=(const LogText&) = delete;

    [[nodiscard]] std::string_view view() const { return m_view; }

private:
    std::string m_owned;  // before m_view, which may point into it
    std::string_view m_view;
};

class Log {
public:
    static constexpr int TRACE = 5;
    static constexpr int DEBUG = 6;
    static constexpr int INFO = 7;
    static constexpr int WARN = 8;
    static constexpr int RECORD = 9;
    static constexpr int EXCEPTION = 10;
    static constexpr int ERROR = 11;

    static constexpr int DEFAULT_LOG_FILE_COUNT = 7;
    static constexpr std::int64_t DEFAULT_LOG_FILE_MAXSIZE = 10 * 1024 * 1024;

    // Threshold of Record, Error and Exception: each is written when LogLevel is at most
    // its own level.
    static inline std::atomic<int> LogLevel{TRACE};
    // For callers; the framework itself does not read it.
    static inline std::atomic<int> RecordLevel{RECORD};
    // Debug and warning lines on the console even without the game setting.
    static inline std::atomic<bool> IsGmShowLog{false};
    // Days of files kept, today included; 0 or less: no file at all.
    static inline std::atomic<int> LOG_FILE_COUNT{DEFAULT_LOG_FILE_COUNT};
    // A day's file that has reached this size takes no more lines that day.
    static inline std::atomic<std::int64_t> LOG_FILE_MAXSIZE{DEFAULT_LOG_FILE_MAXSIZE};

    [[nodiscard]] static bool IsShowLog() { return GameDefine::isShowLog; }

    // The log directory ending in "/", empty until the first file is opened.
    [[nodiscard]] static std::string LOG_DIR();
    // The day of the open file; the minimum date (0001-01-01) before the first.
    [[nodiscard]] static LocalDateTime logFileDate();

    // "HH:mm:ss\t#" and the text without trailing white space, to the console and, when
    // a file is open and below the cap, to the file. With arguments, "{0}", "{1}" … in
    // the format are filled first; without, the text is taken as it stands.
    static void Debug(std::string_view format, std::span<const std::string> args);
    template <TextArgument... Args>
        requires(sizeof...(Args) > 0)
    static void Debug(std::string_view format, const Args&... args) {
        const std::string texts[] = {ToText(args)...};
        Debug(format, std::span<const std::string>(texts));
    }
    static void Debug(LogText object);

    // Console warning, only while IsShowLog() or IsGmShowLog.
    static void Warn(LogText object);
    // Console information line, only while LogLevel <= RECORD.
    static void Record(LogText object);
    // Console error line with the text, only while LogLevel <= ERROR.
    static void Error(LogText object);

    // An error that is not a C++ exception, such as a script error with its own trace.
    struct ExceptionRecord {
        std::string name;
        std::string message;
        std::string stackTrace;
    };
    // Console exception record "<type>: <message>", only while LogLevel <= EXCEPTION.
    static void Exception(const std::exception& error);
    static void Exception(const ExceptionRecord& error);

    // Opens the day's file, or moves to a new one on the first call of a new day and
    // prunes files of days no longer kept. Does nothing while the game setting is off.
    // True when a file is in use. A file that fails to open is not retried until the
    // next day.
    static bool OpenLogFileStream();

    // Closes the file and puts every field back to its start-of-process value.
    static void Reset();
};

}  // namespace moon
