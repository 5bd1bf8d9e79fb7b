/*
 * Turns every call into one JSON line through Append, which stamps it, lets the caller's lambda
 * add its fields and appends it to the file. The app and user ids are remembered between calls, so
 * an exception reported before Start or SetUserId carries empty ones.
 */
#include "engine/DesktopCrashReporter.h"

#include <ctime>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/Clock.h"
#include "engine/Console.h"
#include "engine/Paths.h"

namespace moon {

namespace {

std::string UtcTimestamp() {
    std::time_t seconds = std::chrono::system_clock::to_time_t(Clock::Current().Now());
    std::tm tm{};
    // gmtime_r fills the caller's struct, where gmtime would share one static buffer between
    // threads.
    gmtime_r(&seconds, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

}  // namespace

template <class Fill>
void DesktopCrashReporter::Append(std::string_view event, Fill&& fill) {
    // The ordered variant keeps insertion order, so time and event lead each line.
    nlohmann::ordered_json line;
    line["time"] = UtcTimestamp();
    line["event"] = std::string(event);
    std::string path = Paths::PersistentDataPath();
    bool written = false;
    {
        std::lock_guard lock(m_mutex);
        // Runs under the lock because the lambdas read and write the stored ids, and before the
        // path test so that the ids are remembered even when nothing can be written.
        fill(line);
        if (!path.empty()) {
            std::ofstream out(path + std::string(FILE_NAME), std::ios::binary | std::ios::app);
            // An indent of -1 keeps the output on one line, and line breaks inside a stack are
            // escaped. The replace handler matters because dump() otherwise throws on invalid
            // UTF-8.
            out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
            written = static_cast<bool>(out);
        }
    }
    // The console is told outside the lock: its subscribers may report in turn.
    if (path.empty()) {
        Console::Write(ConsoleKind::Warning, "crash report not kept: no persistent data path");
    } else if (!written) {
        Console::Write(ConsoleKind::Error, "crash report not kept: cannot write " + path + std::string(FILE_NAME));
    }
}

void DesktopCrashReporter::Start(std::string_view appId) {
    Append("start", [&](nlohmann::ordered_json& line) {
        m_appId = appId;
        line["appId"] = m_appId;
    });
}

void DesktopCrashReporter::SetUserId(std::string_view userId) {
    Append("user", [&](nlohmann::ordered_json& line) {
        m_userId = userId;
        line["userId"] = m_userId;
    });
}

void DesktopCrashReporter::ReportException(const HandledException& exception) {
    Append("exception", [&](nlohmann::ordered_json& line) {
        line["appId"] = m_appId;
        line["userId"] = m_userId;
        line["name"] = exception.name;
        line["message"] = exception.message;
        line["stack"] = exception.stack;
    });
}

}  // namespace moon
