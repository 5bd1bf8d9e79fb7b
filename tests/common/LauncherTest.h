#pragma once
// The fixture of the launcher-settings suites: every process-wide setting at its
// start-of-process value, the engine's paths inside a fresh directory, the device and
// preferences as a new install has them, and the console lines kept so a test can
// assert the lines it expects.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/BuildConfig.h"
#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "common/Log.h"
#include "engine/Application.h"
#include "engine/Console.h"
#include "engine/Device.h"
#include "engine/Paths.h"
#include "engine/Preferences.h"
#include "support/TempDir.h"

namespace moon::test {

class LauncherTest : public testing::Test {
protected:
    void SetUp() override {
        ResetProcessState();
        Paths::SetPersistentDataPath(dir.str());
        Paths::SetApplicationDataPath("/data/app/com.moonframe.client/base.apk");
        Preferences::Reload();
    }

    void TearDown() override {
        ResetProcessState();
        Paths::SetPersistentDataPath("");
        Paths::SetApplicationDataPath("");
        Preferences::Reload();
    }

    // Texts of the console lines of `kind` written so far that contain `part`.
    [[nodiscard]] std::vector<std::string> Lines(ConsoleKind kind, std::string_view part = {}) const {
        std::vector<std::string> texts;
        for (const auto& line : m_lines) {
            if (line.kind == kind && line.text.find(part) != std::string::npos) texts.push_back(line.text);
        }
        return texts;
    }
    [[nodiscard]] bool HasLine(ConsoleKind kind, std::string_view part) const { return !Lines(kind, part).empty(); }
    void ClearLines() { m_lines.clear(); }

    TempDir dir;

private:
    static void ResetProcessState() {
        FirstUtil::Reset();
        FirstResource::Reset();
        BuildConfig::Reset();
        Device::Reset();
        Log::Reset();
        Application::SetQuitHandler(nullptr);
    }

    std::vector<ConsoleLine> m_lines;
    ScopedConsoleSubscription m_subscription{[this](const ConsoleLine& line) { m_lines.push_back(line); }};
};

}  // namespace moon::test
