/*
 * Drives Log against a temporary directory and a hand-set clock, then compares what reached the
 * console with what reached the day file. Debug lines go to both, while warnings, records, errors
 * and exceptions go to the console only. The file tests walk through opening, daily rotation,
 * pruning, the size cap and a directory that cannot be opened. Log and GameDefine hold
 * process-wide state, so the fixture resets it around each test.
 */
#include "common/Log.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/GameDefine.h"
#include "engine/Clock.h"
#include "engine/Console.h"
#include "engine/Paths.h"
#include "support/TempDir.h"

namespace moon {
namespace {

using namespace std::chrono_literals;

// A line break at the end of the text adds no empty last entry, so the size equals the number of
// lines written.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Gives each test a fresh directory, a clock standing at 14:03:27 on 1 January 2026 and a
// mutex-guarded copy of the console lines. The fixed time is what lets tests compare whole lines,
// prefix included.
class LogTest : public testing::Test {
protected:
    // The old path is remembered first so that TearDown can put it back. The setting is switched
    // on because it starts off and debug lines need it.
    void SetUp() override {
        m_previousRoot = Paths::PersistentDataPath();
        Paths::SetPersistentDataPath(dir.str());
        Log::Reset();
        GameDefine::isShowLog = true;
    }

    void TearDown() override {
        // Reset closes the day file while its directory still exists; the TempDir member is
        // destroyed only after TearDown.
        Log::Reset();
        GameDefine::isShowLog = false;
        Paths::SetPersistentDataPath(m_previousRoot);
    }

    // Returns a copy taken under the lock, so callers can index it while other threads may still
    // be logging.
    std::vector<ConsoleLine> ConsoleLines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    std::vector<std::string> ConsoleTexts() {
        std::vector<std::string> texts;
        for (const auto& line : ConsoleLines()) texts.push_back(line.text);
        return texts;
    }
    void ClearConsole() {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

    std::filesystem::path LogDir() const { return dir.path() / "log"; }
    std::string DayFile(const std::string& stem) const { return dir.Read(std::filesystem::path("log") / (stem + ".txt")); }

    test::TempDir dir;
    ScopedManualClock clock{Clock::FromLocal({2026, 1, 1, 14, 3, 27})};

private:
    std::string m_previousRoot;
    std::mutex m_mutex;
    std::vector<ConsoleLine> m_lines;
    // Declared last so that it is destroyed first: the callback uses the mutex and the vector,
    // which must outlive the subscription.
    ScopedConsoleSubscription m_subscription{[this](const ConsoleLine& line) {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
    }};
};

TEST_F(LogTest, DebugLineGoesToConsoleAndTheDayFile) {
    Log::Debug("LoadAsset ok");

    // An assertion that ends the test, because the lines below index element 0.
    ASSERT_EQ(ConsoleLines().size(), 1u);
    EXPECT_EQ(ConsoleLines()[0].kind, ConsoleKind::Log);
    EXPECT_EQ(ConsoleLines()[0].text, "14:03:27\t#LoadAsset ok");
    EXPECT_EQ(DayFile("20260101"), "14:03:27\t#LoadAsset ok\n");
    EXPECT_EQ(Log::LOG_DIR(), dir.str() + "log/");
    // The stored date has its time fields at zero; only the day matters for rotation.
    EXPECT_EQ(Log::logFileDate(), (LocalDateTime{2026, 1, 1}));
}

// Trimming happens after formatting, so a line break brought in by an argument goes too, and it
// takes the ideographic space (U+3000, three bytes in UTF-8) as well as ASCII white space. Only
// the end is trimmed. Without arguments the text is not treated as a format, so doubled braces
// stay doubled.
TEST_F(LogTest, DebugTextIsFormattedAndTrimmed) {
    struct Case {
        const char* name;
        std::function<void()> log;
        const char* expected;
    };
    const Case cases[] = {
        {"arguments fill placeholders", [] { Log::Debug("{0} of {1} ({2})", 3, "ten", true); }, "3 of ten (True)"},
        {"arguments as a list", [] {
             std::vector<std::string> args{"a.ab", "404"};
             Log::Debug("load {0} failed: {1}", args);
         }, "load a.ab failed: 404"},
        {"no arguments: braces stay", [] { Log::Debug("{0} {{x}}"); }, "{0} {{x}}"},
        {"an object's text", [] { Log::Debug(42); }, "42"},
        {"trailing spaces and line breaks", [] { Log::Debug("text \t \r\n\n  "); }, "text"},
        {"trailing space after formatting", [] { Log::Debug("{0}", "value\n"); }, "value"},
        {"trailing ideographic space", [] { Log::Debug("完成\xE3\x80\x80"); }, "完成"},
        {"leading and inner space kept", [] { Log::Debug("  a  b"); }, "  a  b"},
        {"only white space", [] { Log::Debug(" \n "); }, ""},
    };
    for (const auto& c : cases) {
        ClearConsole();
        c.log();
        ASSERT_EQ(ConsoleLines().size(), 1u) << c.name;
        EXPECT_EQ(ConsoleLines()[0].text, std::string("14:03:27\t#") + c.expected) << c.name;
    }
    auto fileLines = Lines(DayFile("20260101"));
    // Each case adds exactly one line to the file, even the one that trims to nothing. Line breaks
    // left in the text would raise this count.
    ASSERT_EQ(fileLines.size(), std::size(cases));
    EXPECT_EQ(fileLines[4], "14:03:27\t#text");
}

// The two switches differ in reach: isShowLog allows console and file, while IsGmShowLog alone
// allows just the console, so no log directory appears. Lines logged while both were off are lost,
// not shown later.
TEST_F(LogTest, SettingOffWritesNothingUnlessGmShowsTheConsole) {
    GameDefine::isShowLog = false;
    Log::Debug("hidden");
    Log::Warn("hidden");
    EXPECT_TRUE(ConsoleLines().empty());
    EXPECT_FALSE(Log::OpenLogFileStream());
    EXPECT_FALSE(std::filesystem::exists(LogDir()));

    Log::IsGmShowLog = true;
    Log::Debug("shown");
    EXPECT_EQ(ConsoleTexts(), std::vector<std::string>{"14:03:27\t#shown"});
    EXPECT_FALSE(std::filesystem::exists(LogDir()));
}

// A count of zero turns the file off but leaves the console working.
TEST_F(LogTest, ZeroFileCountNeverOpensAFile) {
    Log::LOG_FILE_COUNT = 0;
    Log::Debug("console only");
    EXPECT_FALSE(Log::OpenLogFileStream());
    EXPECT_EQ(ConsoleLines().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(LogDir()));
}

// With the default count of 7 and today as 1 January, the window runs from 26 December to today.
// Files dated before it go, and so does the one dated tomorrow. The extension and the start of the
// name matter too: "2025_old.txt" is pruned without being a date, while "notes.txt" and the ".log"
// file stay.
TEST_F(LogTest, RotationKeepsSevenDaysAndOnlyPrunesDayFiles) {
    const char* kept[] = {"20251226.txt", "20251227.txt", "20251228.txt", "20251229.txt",
                          "20251230.txt", "20251231.txt", "20260101.txt", "notes.txt", "20251223.log"};
    const char* pruned[] = {"20251223.txt", "20251225.txt", "2025_old.txt", "20260102.txt"};
    for (const char* name : kept) dir.Write(std::filesystem::path("log") / name, "old\n");
    for (const char* name : pruned) dir.Write(std::filesystem::path("log") / name, "old\n");

    // Pruning is part of opening the day's file, which this first line triggers. An existing file
    // for today is appended to, as the "old" line in front shows.
    Log::Debug("today");

    for (const char* name : kept) EXPECT_TRUE(std::filesystem::exists(LogDir() / name)) << name;
    for (const char* name : pruned) EXPECT_FALSE(std::filesystem::exists(LogDir() / name)) << name;
    EXPECT_EQ(DayFile("20260101"), "old\n14:03:27\t#today\n");
}

TEST_F(LogTest, FirstLineOfANewDayGoesToANewFile) {
    Log::Debug("late");
    // Moving the clock is enough; the next line notices that the day differs from the stored one
    // and switches files.
    clock->SetNow(Clock::FromLocal({2026, 1, 2, 0, 0, 1}));
    Log::Debug("early");

    EXPECT_EQ(DayFile("20260101"), "14:03:27\t#late\n");
    EXPECT_EQ(DayFile("20260102"), "00:00:01\t#early\n");
    EXPECT_EQ(Log::logFileDate(), (LocalDateTime{2026, 1, 2}));

    // Switching the setting off does not close the file: lines keep going into it, and
    // with no rotation they stay in the day it was opened.
    GameDefine::isShowLog = false;
    // The time in the line still comes from the clock, so 09:00:00 of the 3rd lands in the file of
    // the 2nd.
    clock->SetNow(Clock::FromLocal({2026, 1, 3, 9, 0, 0}));
    Log::Debug("after switch-off");
    EXPECT_EQ(DayFile("20260102"), "00:00:01\t#early\n09:00:00\t#after switch-off\n");
    EXPECT_FALSE(std::filesystem::exists(LogDir() / "20260103.txt"));
}

TEST_F(LogTest, FileStopsGrowingAtTheCapWhileTheConsoleGoesOn) {
    // The size is tested before a line is written. The first line takes 21 bytes: 8 for the time,
    // a tab, "#", ten digits and the line break. That is below 40, so the second is written whole
    // and ends at 42. The other three reach only the console.
    Log::LOG_FILE_MAXSIZE = 40;
    const std::string line = "14:03:27\t#0123456789";  // 20 bytes with the line break
    for (int i = 0; i < 5; ++i) Log::Debug("0123456789");

    // Two lines bring the file to the cap; a line starting below it is written whole.
    EXPECT_EQ(DayFile("20260101"), line + "\n" + line + "\n");
    EXPECT_EQ(ConsoleLines().size(), 5u);

    // The cap counts per file, so the new day starts from zero and takes lines again.
    clock->Advance(24h);
    Log::Debug("0123456789");
    EXPECT_EQ(DayFile("20260102"), line + "\n");
}

TEST_F(LogTest, ExistingFileAtTheCapTakesNoMoreLines) {
    // Bytes already in the file count towards the cap, and a size equal to it is enough to stop:
    // 64 of 64 leaves room for nothing.
    dir.Write("log/20260101.txt", std::string(64, 'x'));
    Log::LOG_FILE_MAXSIZE = 64;
    Log::Debug("dropped");
    EXPECT_EQ(DayFile("20260101"), std::string(64, 'x'));
    EXPECT_EQ(ConsoleLines().size(), 1u);
}

// A failed opening is remembered for the day. Removing the obstacle changes nothing until the date
// moves on, which spares an attempt for every line logged in between.
TEST_F(LogTest, UnopenableDirectoryLeavesTheConsoleAndIsNotRetriedUntilTomorrow) {
    // A plain file named "log" takes the place of the directory, so creating the directory must
    // fail.
    dir.Write("log", "a file where the directory should be");
    Log::Debug("first");
    EXPECT_FALSE(Log::OpenLogFileStream());
    EXPECT_EQ(ConsoleLines().size(), 1u);

    std::filesystem::remove(dir.path() / "log");
    Log::Debug("same day");
    EXPECT_FALSE(std::filesystem::exists(LogDir()));

    clock->Advance(24h);
    Log::Debug("next day");
    EXPECT_EQ(DayFile("20260102"), "14:03:27\t#next day\n");
}

// An empty root gives an empty log directory, not a path relative to the working directory.
TEST_F(LogTest, NoPersistentPathMeansNoFile) {
    Paths::SetPersistentDataPath("");
    Log::Debug("nowhere");
    EXPECT_FALSE(Log::OpenLogFileStream());
    EXPECT_EQ(Log::LOG_DIR(), "");
    EXPECT_EQ(ConsoleLines().size(), 1u);
}

// Eight threads write 300 lines each, 2400 in all. Their order is not fixed, so the contents are
// compared as multisets, which still catch a lost, doubled or broken line. Each thread fills its
// lines with its own letter, so a mix of two lines would match nothing expected.
TEST_F(LogTest, LinesFromManyThreadsReachTheFileWhole) {
    constexpr int THREADS = 8;
    constexpr int LINES = 300;
    auto text = [](int t, int i) { return "thread " + std::to_string(t) + " line " + std::to_string(i) + " " + std::string(40, 'a' + t); };
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // The thread number is copied because the loop goes on changing it; the text function can
        // be captured by reference because the threads are joined before it goes out of scope.
        threads.emplace_back([t, &text] {
            for (int i = 0; i < LINES; ++i) Log::Debug("{0}", text(t, i));
        });
    }
    for (auto& thread : threads) thread.join();

    std::multiset<std::string> expected;
    for (int t = 0; t < THREADS; ++t) {
        for (int i = 0; i < LINES; ++i) expected.insert("14:03:27\t#" + text(t, i));
    }
    auto fileLines = Lines(DayFile("20260101"));
    EXPECT_EQ(std::multiset<std::string>(fileLines.begin(), fileLines.end()), expected);
    EXPECT_EQ(ConsoleLines().size(), expected.size());
}

// Warn follows the two switches. Record, Error and Exception ignore them and depend on LogLevel:
// each is written when the level equals its own, with both switches off, and held back when the
// level is higher, with both on. The levels rise from RECORD through EXCEPTION to ERROR.
TEST_F(LogTest, WarningRecordErrorAndExceptionAreGatedAndConsoleOnly) {
    enum class Op { Warn, Record, Error, Exception };
    struct Case {
        const char* name;
        Op op;
        bool showLog;
        bool gm;
        int level;
        bool written;
    };
    const Case cases[] = {
        {"warn, setting on", Op::Warn, true, false, Log::TRACE, true},
        {"warn, gm on", Op::Warn, false, true, Log::TRACE, true},
        {"warn, both off", Op::Warn, false, false, Log::TRACE, false},
        {"record at its level", Op::Record, false, false, Log::RECORD, true},
        {"record above its level", Op::Record, true, true, Log::EXCEPTION, false},
        {"error at its level", Op::Error, false, false, Log::ERROR, true},
        {"error above its level", Op::Error, true, true, Log::ERROR + 1, false},
        {"exception at its level", Op::Exception, false, false, Log::EXCEPTION, true},
        {"exception above its level", Op::Exception, true, true, Log::ERROR, false},
    };
    // Indexed by the value of Op, so the order here must match the order of the enumerators.
    const ConsoleKind kinds[] = {ConsoleKind::Warning, ConsoleKind::Log, ConsoleKind::Error, ConsoleKind::Exception};
    for (const auto& c : cases) {
        ClearConsole();
        GameDefine::isShowLog = c.showLog;
        Log::IsGmShowLog = c.gm;
        Log::LogLevel = c.level;
        switch (c.op) {
            case Op::Warn: Log::Warn("w"); break;
            case Op::Record: Log::Record("r"); break;
            case Op::Error: Log::Error("e"); break;
            case Op::Exception: Log::Exception(std::runtime_error("x")); break;
        }
        auto lines = ConsoleLines();
        ASSERT_EQ(lines.size(), c.written ? 1u : 0u) << c.name;
        if (c.written) {
            EXPECT_EQ(lines[0].kind, kinds[static_cast<int>(c.op)]) << c.name;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(LogDir()));
}

// Warnings and records carry the full date and four tabs before the "#". Errors are written bare,
// and exceptions as the type name and the message.
TEST_F(LogTest, WarningRecordErrorAndExceptionTexts) {
    Log::Warn("slow frame");
    Log::Record(7);
    Log::Error("bundle missing: ui.ab");
    Log::Exception(std::runtime_error("disk full"));
    // The stack trace travels in its own field of the console line and is not joined to the text.
    Log::Exception(Log::ExceptionRecord{"LuaException", "attempt to index nil", "main.lua:3"});

    auto lines = ConsoleLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].text, "2026-01-01 14:03:27\t\t\t\t#slow frame");
    EXPECT_EQ(lines[1].text, "2026-01-01 14:03:27\t\t\t\t#7");
    EXPECT_EQ(lines[2].text, "bundle missing: ui.ab");
    EXPECT_EQ(lines[3].text, "std::runtime_error: disk full");
    EXPECT_EQ(lines[4].text, "LuaException: attempt to index nil");
    EXPECT_EQ(lines[4].stackTrace, "main.lua:3");
}

TEST_F(LogTest, ResetClosesTheFileAndRestoresTheFields) {
    Log::LogLevel = Log::ERROR;
    Log::IsGmShowLog = true;
    Log::LOG_FILE_COUNT = 2;
    Log::LOG_FILE_MAXSIZE = 1;
    // Opening creates the day file without writing to it, which is why it reads as empty at the
    // end of the test.
    ASSERT_TRUE(Log::OpenLogFileStream());

    Log::Reset();
    EXPECT_EQ(Log::LogLevel, Log::TRACE);
    EXPECT_EQ(Log::RecordLevel, Log::RECORD);
    EXPECT_FALSE(Log::IsGmShowLog);
    EXPECT_EQ(Log::LOG_FILE_COUNT, 7);
    EXPECT_EQ(Log::LOG_FILE_MAXSIZE, 10 * 1024 * 1024);
    EXPECT_EQ(Log::LOG_DIR(), "");
    EXPECT_EQ(Log::logFileDate(), LocalDateTime{});

    // Nothing stays open: with the setting off a line reaches no file.
    GameDefine::isShowLog = false;
    Log::Debug("after reset");
    EXPECT_EQ(DayFile("20260101"), "");
}

}  // namespace
}  // namespace moon
