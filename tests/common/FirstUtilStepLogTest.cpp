/*
 * Tests the step log, a list of start-up steps stamped with the time since the engine started.
 * AddStepLog appends entries, and SendStepLogList joins them into one text for the console, the
 * reporter and the crash report file. A manual clock makes the times exact.
 */
#include <nlohmann/json.hpp>

#include "LauncherTest.h"
#include "engine/Clock.h"
#include "engine/DesktopCrashReporter.h"
#include "engine/Engine.h"

namespace moon {
namespace {

class FirstUtilStepLogTest : public test::LauncherTest {
protected:
    // The clock has to be declared before the engine: members are built in this order, and the
    // engine takes its start time when it is built.
    ScopedManualClock clock;
    Engine engine;  // real time since start-up counts from here
};

TEST_F(FirstUtilStepLogTest, EntriesCarryTheRealTimeSinceStartUp) {
    FirstUtil::AddStepLog("1,InitWorker");
    clock->Advance(std::chrono::milliseconds(3254));
    FirstUtil::AddStepLog("111,InitFileDic");
    clock->Advance(std::chrono::milliseconds(500));
    FirstUtil::AddStepLog("2,InitCheck:1");
    // Times are in seconds from the start and not from the previous step: 3254 ms gives 3.254, and
    // 500 ms later the entry reads 3.754.
    EXPECT_EQ(FirstUtil::stepLogList,
              (std::vector<std::string>{"1,InitWorker===0", "111,InitFileDic===3.254", "2,InitCheck:1===3.754"}));
}

TEST_F(FirstUtilStepLogTest, SendingGivesOneTextToTheConsoleTheReporterAndTheCrashReports) {
    std::vector<std::string> reported;
    FirstUtil::SetStepLogReporter([&](const std::string& stepLog) { reported.push_back(stepLog); });
    FirstUtil::AddStepLog("1,InitWorker");
    clock->Advance(std::chrono::milliseconds(250));
    FirstUtil::AddStepLog("9,LoadScene:");
    clock->Advance(std::chrono::milliseconds(250));
    FirstUtil::SendStepLogList();

    // One line per entry, then a closing line with no name that holds the time of sending, here
    // 0.5.
    const std::string text = "1,InitWorker===0\n9,LoadScene:===0.25\n===0.5\n";
    EXPECT_EQ(reported, std::vector<std::string>{text});
    EXPECT_EQ(Lines(ConsoleKind::Log, "1,InitWorker"), std::vector<std::string>{text});
    EXPECT_EQ(FirstUtil::stepLogList.size(), 2u);  // kept for the next send

    auto file = dir.Read(std::string(DesktopCrashReporter::FILE_NAME));
    // The report file holds one JSON object per line, so only the part up to the first line break
    // is parsed.
    auto line = nlohmann::json::parse(file.substr(0, file.find('\n')));
    EXPECT_EQ(line["event"], "exception");
    EXPECT_EQ(line["name"], "EnterGameLog");
    EXPECT_EQ(line["message"], text);
    EXPECT_EQ(line["stack"], text);
}

TEST_F(FirstUtilStepLogTest, WithoutAReporterTheStepLogIsOnlyLoggedAndSaidSo) {
    FirstUtil::AddStepLog("1,InitWorker");
    FirstUtil::SendStepLogList();
    // The clock never moves in this test, so both the entry and the closing line show 0.
    EXPECT_TRUE(HasLine(ConsoleKind::Log, "1,InitWorker===0\n===0\n"));
    EXPECT_TRUE(HasLine(ConsoleKind::Warning, "SendStepLogList: no launcher reporter"));
    EXPECT_NE(dir.Read(std::string(DesktopCrashReporter::FILE_NAME)).find("EnterGameLog"), std::string::npos);
}

}  // namespace
}  // namespace moon
