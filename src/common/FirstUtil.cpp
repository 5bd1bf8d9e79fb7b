/*
 * Restores the launcher's settings, splits its texts into lines and pairs, and runs the exit and
 * the console log. An exit asked through ReleaseAndExit passes through the release service when
 * one is set, and ends in ExitApp, which may delete the out dir before quitting.
 */
#include "common/FirstUtil.h"

#include <filesystem>
#include <system_error>

#include "common/Log.h"
#include "common/detail/TextScan.h"
#include "engine/Application.h"
#include "engine/Console.h"
#include "engine/Paths.h"

namespace moon {

void FirstUtil::Reset() {
#define MOON_FIRST_UTIL_RESTORE(type, name, initial) name = initial;
    MOON_FIRST_UTIL_SETTINGS(MOON_FIRST_UTIL_RESTORE)
#undef MOON_FIRST_UTIL_RESTORE
    s_releaseService.reset();
    // The service and the reporter are not in the settings list, so the macro doesn't reach them
    // and they are cleared by hand.
    s_stepLogReporter = nullptr;
}

std::vector<std::string> FirstUtil::ReadAllLines(std::string_view txt) {
    std::vector<std::string> lines;
    detail::ForEachLine(txt, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::vector<FirstUtil::KeyValue> FirstUtil::ReadKeyValues(std::string_view txt) {
    std::vector<KeyValue> pairs;
    std::string_view fields[2];
    detail::ForEachLineFields<'='>(txt, fields, [&](std::span<const std::string_view> first, std::size_t count) {
        // The count covers fields beyond the two kept: "a = b=c" gives key "a" and value "b".
        if (count < 2) return;
        pairs.push_back({std::string(detail::TrimAscii(first[0])), std::string(detail::TrimAscii(first[1]))});
    });
    return pairs;
}

bool FirstUtil::Kong() { return CheckCtr == "1"; }

void FirstUtil::SetReleaseService(std::shared_ptr<ReleaseService> service) { s_releaseService = std::move(service); }

void FirstUtil::ReleaseAndExit(bool isRemoveOut) {
    if (!s_releaseService) {
        ExitApp(isRemoveOut);
        return;
    }
    // Held by the call so a service replaced meanwhile still finishes its release.
    auto service = s_releaseService;
    // The flag is captured by value because the callback may run after this call has returned.
    service->Release([isRemoveOut] { ExitApp(isRemoveOut); });
}

void FirstUtil::ExitApp(bool isRemoveOut) {
    if (isRemoveOut) {
        // Without a persistent data path OutDir() would be relative to the working
        // directory, which is not ours to delete.
        if (Paths::PersistentDataPath().empty()) {
            Log::Error("ExitApp: no persistent data path; the out dir is left alone");
        } else {
            std::string outDir = OutDir();
            std::error_code ec;
            // The error_code overloads don't throw, so a failed check or deletion can't keep the
            // process from reaching Quit.
            if (std::filesystem::exists(outDir, ec)) {
                std::filesystem::remove_all(outDir, ec);
                if (ec) Log::Error("ExitApp: cannot delete " + outDir + ": " + ec.message());
            }
        }
    }
    Application::Quit(0);
}

void FirstUtil::WriteLog(std::string_view msg, std::span<const std::string> args) {
    if (!IsShowLog) return;
    // Without arguments the text skips FormatText, so braces in it are printed as they stand.
    if (args.empty()) {
        Console::Write(ConsoleKind::Log, msg);
        return;
    }
    Console::Write(ConsoleKind::Log, FormatText(msg, args));
}

}  // namespace moon
