// The log relay: the main thread's console lines to the tools by their log modes, the
// lines held for the first tool of a start, and the log file.
#include "ProbeTest.h"

#include "engine/Clock.h"
#include "probe/ProbeLogFile.h"

namespace moon::test {
namespace {

using ProbeLogTest = ProbeTest;

// Every line `client` got within a short wait, in order.
std::vector<std::string> Received(ProbeClient& client) {
    // The 200 ms apply to each line anew, so collecting ends at the first gap of that length and
    // not 200 ms after the call. An empty result therefore means that nothing came during one such
    // wait.
    std::vector<std::string> lines;
    while (auto line = client.NextLine(std::chrono::milliseconds(200))) lines.push_back(*line);
    return lines;
}

// The two early lines are written at 0 and 4 seconds and the tools connect at 5. The first tool
// gets both held lines ahead of the live one; handing them over empties the store, so the second
// tool sees the live line only.
TEST_F(ProbeLogTest, AToolArrivingLateGetsTheStartsLinesFirstAndTheNextToolDoesNot) {
    // With the clock replaced before the start, only Advance moves the time by which lines are
    // held, and the test needs no real waiting.
    ScopedManualClock clock;
    LuaProbe* probe = Start();
    ASSERT_TRUE(probe);
    Console::Write(ConsoleKind::Log, "first second");
    clock->Advance(std::chrono::seconds(4));
    Console::Write(ConsoleKind::Warning, "fourth second");
    clock->Advance(std::chrono::seconds(1));
    auto first = Connect(*probe);
    auto second = Connect(*probe);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->SetLogMode("012"));
    ASSERT_TRUE(second->SetLogMode("012"));
    Console::Write(ConsoleKind::Error, "fifth second");
    EXPECT_EQ(Received(*first), (std::vector<std::string>{Delimited("12@first second"), Delimited("11@fourth second"),
                                                          Delimited("10@fifth second")}));
    EXPECT_EQ(Received(*second), std::vector<std::string>{Delimited("10@fifth second")});
}

TEST_F(ProbeLogTest, LinesWithoutAToolAreHeldOnlyForTheCacheTime) {
    ScopedManualClock clock;
    LuaProbe* probe = Start();
    ASSERT_TRUE(probe);
    Console::Write(ConsoleKind::Log, "held");
    // The limit counts from the start and bounds when a line is written, not how old it may grow.
    // "held", written at 0, is still delivered after the full cache time, while "dropped", written
    // exactly at the limit, is no longer stored.
    clock->Advance(std::chrono::milliseconds(probe->cacheTime));
    Console::Write(ConsoleKind::Log, "dropped");
    auto client = Connect(*probe);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->SetLogMode("2"));
    Console::Write(ConsoleKind::Log, "live");
    EXPECT_EQ(Received(*client), (std::vector<std::string>{Delimited("12@held"), Delimited("12@live")}));
}

TEST_F(ProbeLogTest, AToolGetsTheKindsItsModeNames) {
    LuaProbe* probe = Start();
    ASSERT_TRUE(probe);
    // The second digit of a line's prefix is the kind a mode selects: 0 for errors and exceptions,
    // 1 for warnings, 2 for plain lines and asserts. Mode "0" thus brings e and x but not w.
    // Digits without a kind, as in "34", are accepted and select nothing.
    struct Case {
        std::optional<std::string_view> mode;  // nothing: "--log" alone
        std::vector<std::string> received;
    } cases[] = {
        {std::nullopt, {Delimited("10@e"), Delimited("11@w"), Delimited("12@i"), Delimited("12@a"), Delimited("10@x")}},
        {"0", {Delimited("10@e"), Delimited("10@x")}},
        {"12", {Delimited("11@w"), Delimited("12@i"), Delimited("12@a")}},
        {"34", {}},
    };
    for (const auto& c : cases) {
        auto client = Connect(*probe);
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->SetLogMode(c.mode));
        Console::Write(ConsoleKind::Error, "e");
        Console::Write(ConsoleKind::Warning, "w");
        Console::Write(ConsoleKind::Log, "i");
        Console::Write(ConsoleKind::Assert, "a");
        Console::Write(ConsoleKind::Exception, "x", "stack trace not relayed");
        // The comparison is exact, so it also shows that the monitor's own console line about the
        // chosen mode is not relayed, although it is a plain log line.
        EXPECT_EQ(Received(*client), c.received) << c.mode.value_or("(none)");
    }
    EXPECT_TRUE(HasLine(ConsoleKind::Log, "LuaProbe：日志类型\u00A0->\u00A0全部")) << "--log alone names every kind";
    EXPECT_TRUE(HasLine(ConsoleKind::Log, "LuaProbe：日志类型\u00A0->\u00A0错误"));
    EXPECT_TRUE(HasLine(ConsoleKind::Log, "LuaProbe：日志类型\u00A0->\u00A0警告、信息"));
}

TEST_F(ProbeLogTest, AToolWithoutAModeGetsNoLogLinesAndPushedCodeLogsToIt) {
    LuaProbe* probe = Start();
    ASSERT_TRUE(probe);
    auto silent = Connect(*probe);
    auto listening = Connect(*probe);
    ASSERT_TRUE(silent && listening);
    ASSERT_TRUE(listening->SetLogMode("2"));
    // The code is pushed by the silent tool, so its printed line reaches the other connection only
    // because of that one's mode. Waiting for the reply first ensures that the print has happened.
    auto reply = RunWhileStepping(*silent, "say@test.lua", "print('from pushed code') return 'said'");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, Delimited("03@ said "));
    EXPECT_EQ(Received(*listening), std::vector<std::string>{Delimited("12@from pushed code")});
    // The reply was already taken by the run above, so anything left here would be a relayed line.
    EXPECT_TRUE(Received(*silent).empty());
}

TEST_F(ProbeLogTest, TheLogFileIsCutToItsLastEntriesAndKeepsWhatIsRelayed) {
    ScopedManualClock clock;  // 2026-01-01 12:00:00, local time
    const std::string D(probe::DELIMITER);
    std::string old = "12@" + std::string(40, 'o') + D + "12@kept" + D;
    dir.Write(ProbeLogFile::FILE_NAME, old);
    LuaProbe* probe = Start([&](LuaProbe& monitor) {
        monitor.isCacheLog = true;
        // The size covers the last entry, its delimiters and just one of the 40 letters before
        // them. The cut therefore lands inside the first entry, which has to go as a whole instead
        // of leaving a torn line at the head of the file.
        monitor.cacheSize = static_cast<std::int64_t>(("o" + D + "12@kept" + D).size());
    });
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->cacheLogPath, dir.str() + "LuaProbe.log");
    Console::Write(ConsoleKind::Warning, "relayed");
    std::string file = dir.Read(ProbeLogFile::FILE_NAME);
    // The same stamp is expected twice, once under "--@" and once as an ordinary "12@" entry, and
    // the manual clock makes its time exact.
    const std::string stamp = "日志记录时间：2026-01-01 12:00:00" + D;
    EXPECT_EQ(file, "12@kept" + D + "--@" + stamp + "12@" + stamp + "11@relayed" + D)
        << "the entry the cut fell into is gone";
}

TEST_F(ProbeLogTest, NothingIsWrittenWithoutTheCacheLogSetting) {
    LuaProbe* probe = Start();
    ASSERT_TRUE(probe);
    Console::Write(ConsoleKind::Log, "not kept");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ProbeLogFile::FILE_NAME));
}

}  // namespace
}  // namespace moon::test
