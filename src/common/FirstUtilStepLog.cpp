/*
 * Collects time-stamped step lines in a shared list and sends them as one text to the console, the
 * launcher's reporter and the crash reporter. Lines keep the order they were added in. Sending
 * does not empty the list, so a later send repeats them, and the launcher's reporter must be set
 * beforehand to receive anything.
 */
#include "common/FirstUtil.h"

#include "engine/Console.h"
#include "engine/CrashReporter.h"
#include "engine/Time.h"

namespace moon {

namespace {

// The time stamp of the step log: real seconds since start-up, printed as a float.
std::string StepTime() { return "===" + ToText(static_cast<float>(Time::realtimeSinceStartup())); }

}  // namespace

void FirstUtil::AddStepLog(std::string_view log) { stepLogList.push_back(std::string(log) + StepTime()); }

void FirstUtil::SendStepLogList() {
    std::string text;
    for (const auto& entry : stepLogList) text.append(entry).append("\n");
    text.append(StepTime()).append("\n");
    Console::Write(ConsoleKind::Log, text);
    if (s_stepLogReporter) {
        s_stepLogReporter(text);
    } else {
        Console::Write(ConsoleKind::Warning, "SendStepLogList: no launcher reporter, the step log is not reported");
    }
    CrashReporter::Current().ReportException({"EnterGameLog", text, text});
}

void FirstUtil::SetStepLogReporter(StepLogReporter reporter) { s_stepLogReporter = std::move(reporter); }

}  // namespace moon
