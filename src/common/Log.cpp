#include "common/Log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "common/TypeName.h"
#include "engine/Console.h"
#include "engine/Paths.h"

namespace moon {

namespace {

constexpr const char* LOG_DIR_NAME = "log";
constexpr const char* LOG_FILE_EXTENSION = ".txt";
// Only files named like day files are ever pruned; anything else a user or tool keeps
// in the directory stays.
constexpr std::string_view PRUNED_PREFIX = "20";

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Everything about the open file; guarded by g_fileMutex.
struct LogFile {
    std::string dir;  // ends in "/"; empty until first use
    LocalDateTime date;
    std::unique_ptr<std::FILE, FileCloser> stream;
    std::int64_t size = 0;
};

std::mutex g_fileMutex;
LogFile g_file;
// Mirrors g_file.stream != nullptr, so a line can be dropped without the lock while
// logging is off.
std::atomic<bool> g_fileOpen{false};

LocalDateTime DateOf(const LocalDateTime& t) { return {t.year, t.month, t.day}; }

std::chrono::year_month_day ToCalendar(const LocalDateTime& date) {
    return std::chrono::year{date.year} / date.month / date.day;
}

void AppendDigits(std::string& out, int value, int width) {
    char digits[12];
    int n = 0;
    unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0 && n < 12);
    for (int i = n; i < width; ++i) out.push_back('0');
    while (n > 0) out.push_back(digits[--n]);
}

// "yyyyMMdd", the stem of a day's file name.
std::string DayFileStem(const LocalDateTime& date) {
    std::string stem;
    AppendDigits(stem, date.year, 4);
    AppendDigits(stem, date.month, 2);
    AppendDigits(stem, date.day, 2);
    return stem;
}

void AppendTimeOfDay(std::string& out, const LocalDateTime& t) {
    AppendDigits(out, t.hour, 2);
    out.push_back(':');
    AppendDigits(out, t.minute, 2);
    out.push_back(':');
    AppendDigits(out, t.second, 2);
}

// The stem of a day file whose day lies within the `count` days ending with `today`.
bool IsKeptStem(std::string_view stem, std::chrono::year_month_day today, int count) {
    if (stem.size() != 8) return false;
    for (char c : stem) {
        if (c < '0' || c > '9') return false;
    }
    auto number = [&](std::size_t pos, std::size_t length) {
        int value = 0;
        for (std::size_t i = pos; i < pos + length; ++i) value = value * 10 + (stem[i] - '0');
        return value;
    };
    std::chrono::year_month_day day{std::chrono::year{number(0, 4)}, std::chrono::month(number(4, 2)),
                                    std::chrono::day(number(6, 2))};
    if (!day.ok()) return false;
    auto age = (std::chrono::sys_days{today} - std::chrono::sys_days{day}).count();
    return age >= 0 && age < count;
}

void PruneOldFiles(const std::string& dir, const LocalDateTime& today, int count) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const auto& path = it->path();
        std::string name = path.filename().string();
        if (!name.starts_with(PRUNED_PREFIX) || !name.ends_with(LOG_FILE_EXTENSION)) continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        std::string_view stem(name.data(), name.size() - std::string_view(LOG_FILE_EXTENSION).size());
        if (IsKeptStem(stem, ToCalendar(today), count)) continue;
        std::error_code removeError;
        std::filesystem::remove(path, removeError);  // a file that will not go stays
    }
}

void CloseFile() {
    g_file.stream.reset();
    g_file.size = 0;
    g_fileOpen = false;
}

// The rotation itself, under g_fileMutex. `now` is the time of the line being logged,
// so its stamp and its file agree on the day.
bool OpenLogFileStreamAt(const LocalDateTime& now) {
    if (!Log::IsShowLog()) return false;
    if (g_file.dir.empty()) {
        // Without a persistent data path there is no directory of ours to write in; try
        // again with the next line.
        std::string root = Paths::PersistentDataPath();
        if (root.empty()) return false;
        g_file.dir = root + LOG_DIR_NAME + "/";
    }
    int count = Log::LOG_FILE_COUNT;
    if (count <= 0) return false;
    LocalDateTime today = DateOf(now);
    // A file that failed to open today is tried again tomorrow, not on every line.
    if (today == g_file.date) return g_file.stream != nullptr;

    CloseFile();
    g_file.date = today;
    std::error_code ec;
    std::filesystem::create_directories(g_file.dir, ec);
    std::string path = g_file.dir + DayFileStem(today) + LOG_FILE_EXTENSION;
    if (std::FILE* file = std::fopen(path.c_str(), "ab")) {
        g_file.stream.reset(file);
        // Append mode places the position at the end only on the first write.
        if (std::fseek(file, 0, SEEK_END) == 0) g_file.size = std::max(0L, std::ftell(file));
        g_fileOpen = true;
    }
    PruneOldFiles(g_file.dir, today, count);
    return g_file.stream != nullptr;
}

// Trailing white space as the scripts' side counts it: ASCII blanks and line breaks,
// and the Unicode spaces that turn up in UTF-8 text (no-break, ideographic, …).
std::size_t TrimmedLength(std::string_view text) {
    static constexpr std::string_view UNICODE_SPACES[] = {
        "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
        "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
        "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
        "\xE3\x80\x80",
    };
    std::size_t end = text.size();
    while (end > 0) {
        char c = text[end - 1];
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            --end;
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x80) break;
        std::size_t matched = 0;
        for (auto space : UNICODE_SPACES) {
            if (text.substr(0, end).ends_with(space)) {
                matched = space.size();
                break;
            }
        }
        if (matched == 0) break;
        end -= matched;
    }
    return end;
}

// "yyyy-MM-dd HH:mm:ss\t\t\t\t#" and the text: the form of warning and record lines.
std::string StampedLine(std::string_view text) {
    LocalDateTime now = Clock::Current().LocalNow();
    std::string line;
    line.reserve(24 + text.size());
    AppendDigits(line, now.year, 4);
    line.push_back('-');
    AppendDigits(line, now.month, 2);
    line.push_back('-');
    AppendDigits(line, now.day, 2);
    line.push_back(' ');
    AppendTimeOfDay(line, now);
    line.append("\t\t\t\t#");
    line.append(text);
    return line;
}

}  // namespace

std::string Log::LOG_DIR() {
    std::lock_guard lock(g_fileMutex);
    return g_file.dir;
}

LocalDateTime Log::logFileDate() {
    std::lock_guard lock(g_fileMutex);
    return g_file.date;
}

void Log::Debug(std::string_view format, std::span<const std::string> args) {
    bool showLog = IsShowLog();
    // The common case in a release game: logging off, nothing open, nothing to do.
    if (!showLog && !IsGmShowLog && !g_fileOpen) return;
    LocalDateTime now = Clock::Current().LocalNow();

    std::string formatted;
    std::string_view text = format;
    if (!args.empty()) {
        formatted = FormatText(format, args);
        text = formatted;
    }
    text = text.substr(0, TrimmedLength(text));

    std::string line;
    line.reserve(10 + text.size() + 1);
    AppendTimeOfDay(line, now);
    line.append("\t#");
    line.append(text);
    line.push_back('\n');
    std::string_view lineText(line.data(), line.size() - 1);

    bool hasFile = false;
    {
        std::lock_guard lock(g_fileMutex);
        OpenLogFileStreamAt(now);
        hasFile = g_file.stream != nullptr;
        if (hasFile && g_file.size < LOG_FILE_MAXSIZE) {
            std::FILE* file = g_file.stream.get();
            std::size_t written = std::fwrite(line.data(), 1, line.size(), file);
            std::fflush(file);
            g_file.size += static_cast<std::int64_t>(written);
        }
    }
    if (!showLog && !IsGmShowLog && !hasFile) return;
    Console::Write(ConsoleKind::Log, lineText);
}

void Log::Debug(LogText object) { Debug(object.view(), {}); }

void Log::Warn(LogText object) {
    if (!IsShowLog() && !IsGmShowLog) return;
    Console::Write(ConsoleKind::Warning, StampedLine(object.view()));
}

void Log::Record(LogText object) {
    if (LogLevel > RECORD) return;
    Console::Write(ConsoleKind::Log, StampedLine(object.view()));
}

void Log::Error(LogText object) {
    if (LogLevel > ERROR) return;
    Console::Write(ConsoleKind::Error, object.view());
}

void Log::Exception(const std::exception& error) { Exception(ExceptionRecord{TypeName(typeid(error)), error.what(), {}}); }

void Log::Exception(const ExceptionRecord& error) {
    if (LogLevel > EXCEPTION) return;
    std::string text = error.message.empty() ? error.name : error.name + ": " + error.message;
    Console::Write(ConsoleKind::Exception, text, error.stackTrace);
}

bool Log::OpenLogFileStream() {
    LocalDateTime now = Clock::Current().LocalNow();
    std::lock_guard lock(g_fileMutex);
    return OpenLogFileStreamAt(now);
}

void Log::Reset() {
    std::lock_guard lock(g_fileMutex);
    CloseFile();
    g_file = LogFile{};
    LogLevel = TRACE;
    RecordLevel = RECORD;
    IsGmShowLog = false;
    LOG_FILE_COUNT = DEFAULT_LOG_FILE_COUNT;
    LOG_FILE_MAXSIZE = DEFAULT_LOG_FILE_MAXSIZE;
}

}  // namespace moon
