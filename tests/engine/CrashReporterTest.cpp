/*
 * Runs crash reporters against a temporary directory and a hand-driven clock, then compares what
 * they wrote, or what reached a substitute client. The fixture points the persistent data path at
 * its directory before each test; a test reports through the current client or one of its own, and
 * the log is read back and parsed line by line. The data path and the installed client are global,
 * so teardown resets both for later tests.
 */
#include "engine/CrashReporter.h"

#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/Clock.h"
#include "engine/Console.h"
#include "engine/DesktopCrashReporter.h"
#include "engine/Paths.h"
#include "support/TempDir.h"

namespace moon {
namespace {

// 2026-01-01T00:00:00Z
const Clock::WallTime NEW_YEAR = std::chrono::system_clock::from_time_t(1767225600);

class CrashReporterTest : public testing::Test {
protected:
    void SetUp() override { Paths::SetPersistentDataPath(dir.str()); }
    void TearDown() override {
        Paths::SetPersistentDataPath("");
        CrashReporter::Install(nullptr);
    }

    // Takes only text that ends in a newline, so a record cut short at the end is left out of the
    // count. A line that is not JSON makes parse throw, which fails the test.
    [[nodiscard]] std::vector<nlohmann::json> Lines() const {
        std::vector<nlohmann::json> lines;
        std::string text = dir.Read(std::string(DesktopCrashReporter::FILE_NAME));
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(nlohmann::json::parse(text.substr(start, end - start)));
        }
        return lines;
    }

    test::TempDir dir;
    ScopedManualClock clock{NEW_YEAR};
};

TEST_F(CrashReporterTest, DesktopClientKeepsOneJsonLinePerCall) {
    auto& reporter = CrashReporter::Current();
    reporter.Start("3a5f0c9e1b");
    // Ninety seconds on from 00:00:00 give the 00:01:30 in the next two records.
    clock->Advance(std::chrono::seconds(90));
    reporter.SetUserId("did-1");
    // The newlines in the message and the stack must be escaped in the log, or Lines() would split
    // this record.
    reporter.ReportException({"EnterGameLog", "1,InitWorker===0.5\n", "stack\nline"});

    auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (nlohmann::json{{"time", "2026-01-01T00:00:00Z"}, {"event", "start"}, {"appId", "3a5f0c9e1b"}}));
    EXPECT_EQ(lines[1], (nlohmann::json{{"time", "2026-01-01T00:01:30Z"}, {"event", "user"}, {"userId", "did-1"}}));
    EXPECT_EQ(lines[2], (nlohmann::json{{"time", "2026-01-01T00:01:30Z"},
                                        {"event", "exception"},
                                        {"appId", "3a5f0c9e1b"},
                                        {"userId", "did-1"},
                                        {"name", "EnterGameLog"},
                                        {"message", "1,InitWorker===0.5\n"},
                                        {"stack", "stack\nline"}}));
}

TEST_F(CrashReporterTest, BadTextIsKeptReadableAndNoPathWritesNothing) {
    DesktopCrashReporter reporter;
    // The length keeps 0xE9 as the fourth and last byte, where UTF-8 would need continuation bytes
    // after it.
    reporter.ReportException({"Bad", std::string("caf\xe9", 4), ""});
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["message"], "caf\xef\xbf\xbd");  // the bad byte became U+FFFD

    std::vector<std::string> warnings;
    ScopedConsoleSubscription capture([&](const ConsoleLine& line) {
        if (line.kind == ConsoleKind::Warning) warnings.push_back(line.text);
    });
    // Only the path is cleared; the file stays, so the last check can still count its one line.
    Paths::SetPersistentDataPath("");
    reporter.ReportException({"Lost", "", ""});
    EXPECT_EQ(warnings, std::vector<std::string>{"crash report not kept: no persistent data path"});
    EXPECT_EQ(Lines().size(), 1u);
}

TEST_F(CrashReporterTest, APortInstallsItsOwnClient) {
    struct PortClient final : CrashReporter {
        void Start(std::string_view appId) override { calls.push_back("start " + std::string(appId)); }
        void SetUserId(std::string_view userId) override { calls.push_back("user " + std::string(userId)); }
        void ReportException(const HandledException& e) override { calls.push_back("exception " + e.name); }
        std::vector<std::string> calls;
    };
    auto port = std::make_shared<PortClient>();
    CrashReporter::Install(port);
    CrashReporter::Current().Start("0123456789");
    CrashReporter::Current().ReportException({"EnterGameLog", "m", "s"});
    EXPECT_EQ(port->calls, (std::vector<std::string>{"start 0123456789", "exception EnterGameLog"}));

    CrashReporter::Install(nullptr);
    // The two calls to the port left no lines, so this one stands alone in the file.
    CrashReporter::Current().SetUserId("did-2");
    EXPECT_EQ(Lines().size(), 1u);  // the desktop client is back
}

}  // namespace
}  // namespace moon
