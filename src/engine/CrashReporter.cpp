/*
 * Hands out one process-wide crash client, filling an empty slot with the desktop one on demand.
 */
#include "engine/CrashReporter.h"

#include <mutex>

#include "engine/DesktopCrashReporter.h"

namespace moon {

namespace {

std::mutex g_reporterMutex;
std::shared_ptr<CrashReporter> g_reporter;

}  // namespace

CrashReporter& CrashReporter::Current() {
    // Static, so restoring the desktop client brings back the same object with the ids it had
    // stored.
    static std::shared_ptr<CrashReporter> desktop = std::make_shared<DesktopCrashReporter>();
    std::lock_guard lock(g_reporterMutex);
    if (!g_reporter) g_reporter = desktop;
    return *g_reporter;
}

void CrashReporter::Install(std::shared_ptr<CrashReporter> reporter) {
    std::lock_guard lock(g_reporterMutex);
    g_reporter = std::move(reporter);
}

}  // namespace moon
