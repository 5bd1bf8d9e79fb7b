#pragma once
// The fixture of the telemetry suites: the launcher's settings, paths and preferences
// as a new install has them (LauncherTest), both reporters and the monitor's record at
// their start-of-process values, a wall clock at 2026-01-01T00:00:00Z that moves only
// when told, and a collection endpoint on 127.0.0.1 that keeps every raw body. The
// configured collection host never resolves, so nothing a test forgets to point at the
// collector leaves the loopback.

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "TestCollector.h"
#include "common/LauncherTest.h"
#include "engine/Clock.h"
#include "engine/Screen.h"
#include "engine/WebRequest.h"
#include "telemetry/AppPerMonitoring.h"
#include "telemetry/FirstRecordMsg.h"
#include "telemetry/RecordMsg.h"
#include "telemetry/TelemetryConfig.h"

namespace moon::test {

class TelemetryTest : public LauncherTest {
protected:
    static constexpr std::int64_t NEW_YEAR = 1767225600;  // 2026-01-01T00:00:00Z
    static constexpr const char* DEFAULT_ID = "5d0c8e2f71a94b36e";

    void SetUp() override {
        LauncherTest::SetUp();
        ResetTelemetry();
        WebRequest::SetResolveOverride(TelemetryConfig::CollectionHost(), std::nullopt);
    }

    void TearDown() override {
        collector.Release();
        AppPerMonitoring::WaitForPosts();
        ResetTelemetry();
        WebRequest::ClearResolveOverrides();
        LauncherTest::TearDown();
    }

    // Runs frames, both reporters' steps each, until `done` holds; false when a
    // generous bound passed first, so a broken post fails the test instead of hanging it.
    static bool StepUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            FirstRecordMsg::Update();
            RecordMsg::Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The report type and the text of a posted body.
    [[nodiscard]] static std::string CodeOf(const std::string& body) { return Between(body, "&code=", "&code_msg="); }
    [[nodiscard]] static std::string CodeMsgOf(const std::string& body) { return Between(body, "&code_msg=", "&did="); }

    // Writes `json` as the build-config.json beside a package in the temp dir and
    // loads it over the compiled-in configuration.
    void OverrideConfig(const std::string& json) {
        dir.Write(BuildConfig::OVERRIDE_FILE_NAME, json);
        ASSERT_TRUE(BuildConfig::LoadOverrideBeside(dir.path() / "package.zip"));
    }

    ScopedManualClock clock{std::chrono::system_clock::from_time_t(NEW_YEAR)};
    TestCollector collector;

private:
    static std::string Between(const std::string& text, const std::string& from, const std::string& to) {
        auto start = text.find(from);
        if (start == std::string::npos) return {};
        start += from.size();
        return text.substr(start, text.find(to, start) - start);
    }

    static void ResetTelemetry() {
        FirstRecordMsg::Reset();
        RecordMsg::Reset();
        AppPerMonitoring::Inst() = AppPerMonitoring{};
        Screen::Reset();
    }
};

}  // namespace moon::test
