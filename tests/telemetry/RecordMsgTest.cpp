/*
 * Tests the reporter used after the launcher phase: what it takes over from FirstRecordMsg, which
 * calls it queues, and in what order the queue is sent. Calls may come from several threads, but
 * sending moves on only as frames are stepped, so a test can fill the queue first and check its
 * size before anything leaves. Three limits shape the expected numbers: a text is queued once
 * unless a repeat is asked for, the queue holds 100 reports, and captured console lines have a
 * budget for each kind.
 */
#include "telemetry/RecordMsg.h"

#include <map>
#include <thread>

#include "TelemetryTest.h"
#include "engine/Console.h"
#include "telemetry/RecordType.h"

namespace moon {
namespace {

using RecordMsgTest = test::TelemetryTest;

TEST_F(RecordMsgTest, InitCopiesTheLauncherReportersValuesAndNotesTheScreen) {
    FirstRecordMsg::Init();
    // These values are set between the two Init calls: after the first, which may set fields
    // itself, and before the second, which copies them as they stand.
    FirstRecordMsg::did = "did-1";
    FirstRecordMsg::game_version = "1.0.3";
    FirstRecordMsg::channel = "1001";
    Screen::SetResolution(1280, 720);
    RecordMsg::Init();
    EXPECT_TRUE(RecordMsg::IsNewDevice);
    EXPECT_EQ(RecordMsg::Record_Url, FirstRecordMsg::Record_Url);
    EXPECT_EQ(RecordMsg::did, "did-1");
    EXPECT_EQ(RecordMsg::game_version, "1.0.3");
    EXPECT_EQ(RecordMsg::channel, "1001");
    EXPECT_EQ(RecordMsg::device, "android");
    EXPECT_EQ(RecordMsg::os, FirstRecordMsg::os);
    EXPECT_EQ(RecordMsg::Nm, FirstRecordMsg::Nm);
    EXPECT_EQ(RecordMsg::screen, "1280*720");
    EXPECT_EQ(RecordMsg::suid, "0");
}

TEST_F(RecordMsgTest, EachRecordQueuesOnlyWhileItsFlagIsSet) {
    struct Case {
        const char* name;
        void (*record)(int, std::string_view);
        // A reference to the reporter's own static flag, so setting it through the table changes
        // what the record function sees.
        std::atomic<bool>& flag;
    } cases[] = {
        {"Record", RecordMsg::Record, RecordMsg::IsNewDevice},
        {"Record1", RecordMsg::Record1, RecordMsg::IsNewAccount},
        {"Record2", RecordMsg::Record2, RecordMsg::IsNewRole},
    };
    std::size_t queued = 0;
    for (auto& c : cases) {
        c.record(RecordType::TestMsg, "milestone");
        // Flags of earlier rows stay set, so an unchanged count also shows that each function
        // looks at its own flag. The total goes 2, 4, 6.
        EXPECT_EQ(RecordMsg::queuedCount(), queued) << c.name << " with its flag clear";
        c.flag = true;
        c.record(RecordType::TestMsg, "milestone");
        c.record(RecordType::TestMsg, "milestone");  // no de-duplication here
        queued += 2;
        EXPECT_EQ(RecordMsg::queuedCount(), queued) << c.name;
    }
}

TEST_F(RecordMsgTest, ErrorSendsATextOnceUnlessAskedToRepeat) {
    RecordMsg::Record_Url = collector.Url(DEFAULT_ID);
    RecordMsg::Error(RecordType::AssetNotExist, "ui/a.ab");
    RecordMsg::Error(RecordType::AssetNotExist, "ui/a.ab");
    RecordMsg::Error(RecordType::CrcError, "ui/a.ab");  // the text decides, not the type
    RecordMsg::Error(RecordType::AssetNotExist, "");
    RecordMsg::Error(RecordType::AssetNotExist, "ui/a.ab", true);
    RecordMsg::Exception(RecordType::LoadLocalFileFail, "at Load()", "file missing");
    RecordMsg::Exception(RecordType::LoadLocalFileFail, "at Load()", "file missing");
    // Seven calls give three posts: the first "ui/a.ab", the one that asks to repeat, and the
    // first exception. The empty text and the other repeats are dropped.
    ASSERT_TRUE(StepUntil([] { return RecordMsg::postsCompleted() == 3; }));
    std::vector<std::pair<std::string, std::string>> sent;
    for (auto& body : collector.bodies()) sent.emplace_back(CodeOf(body), CodeMsgOf(body));
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::string>>{
                        {"3001", "::::::ui/a.ab"},
                        {"3001", "::::::ui/a.ab"},
                        {"3002", "::::::Message:file missing Stack:at Load()"},
                    }));
}

TEST_F(RecordMsgTest, ATextReportedFromManyThreadsAtOnceIsQueuedOnce) {
    // 90 texts: the table grows twice while the threads read it.
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([t] {
            for (int round = 0; round < 10; ++round) {
                for (int i = 0; i < 90; ++i) {
                    // Each thread starts 23 texts further on, at 0, 23, 46 and 69, so new texts
                    // and repeats mix across threads. The 4 * 10 * 90 = 3600 calls hold 90
                    // different texts, which stays under the queue's limit of 100.
                    RecordMsg::Error(RecordType::SocketSendException, "send failed " + std::to_string((i + t * 23) % 90));
                }
            }
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(RecordMsg::queuedCount(), 90u);
}

TEST_F(RecordMsgTest, TwoHundredReportsInOneFrameSendTheFirstHundredOneAtATime) {
    RecordMsg::Record_Url = collector.Url(DEFAULT_ID);
    // No frame is stepped inside the loop, so nothing leaves the queue meanwhile. "report 0" to
    // "report 99" fill it, and the later hundred are dropped, not swapped in for older ones.
    for (int i = 0; i < 200; ++i) RecordMsg::Error(RecordType::DownLoadNetFileFail, "report " + std::to_string(i));
    EXPECT_EQ(RecordMsg::queuedCount(), 100u);
    ASSERT_TRUE(StepUntil([] { return RecordMsg::postsCompleted() == 100; }));
    AppPerMonitoring::WaitForPosts();

    auto bodies = collector.bodies();
    ASSERT_EQ(bodies.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(CodeMsgOf(bodies[i]), "::::::report " + std::to_string(i));
    // No two posts overlapped at the collector, which is also why the bodies arrive in queue
    // order.
    EXPECT_EQ(collector.maxInFlight(), 1);
    EXPECT_EQ(RecordMsg::queuedCount(), 0u);
    EXPECT_EQ(RecordMsg::postsCompleted(), 100u);
}

TEST_F(RecordMsgTest, ConsoleCaptureKeepsToTheBudgetOfEachKind) {
    RecordMsg::Init();
    RecordMsg::Record_Url = collector.Url(DEFAULT_ID);
    // Errors come from three threads at once, as socket workers log theirs.
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([t] {
            // t * 7 + i gives the 21 lines the numbers 0 to 20 without a repeat, so the budget and
            // not the check for repeated texts removes one.
            for (int i = 0; i < 7; ++i) Console::Write(ConsoleKind::Error, "error " + std::to_string(t * 7 + i));
        });
    }
    // Joining before the next kinds are written puts the errors first in the queue, which the
    // indexes below rely on.
    for (auto& writer : writers) writer.join();
    for (int i = 0; i < 6; ++i) Console::Write(ConsoleKind::Assert, "assert " + std::to_string(i), "at Check()");
    for (int i = 0; i < 21; ++i) Console::Write(ConsoleKind::Exception, "exception " + std::to_string(i), "at Run()");
    for (int i = 0; i < 3; ++i) {
        Console::Write(ConsoleKind::Warning, "warning " + std::to_string(i));
        Console::Write(ConsoleKind::Log, "line " + std::to_string(i));
    }
    // Of 21 errors 20 are kept, of 6 asserts 5, and of 21 exceptions 20, which makes 45. Warnings
    // and plain log lines add nothing.
    EXPECT_EQ(RecordMsg::queuedCount(), 45u);
    ASSERT_TRUE(StepUntil([] { return RecordMsg::postsCompleted() == 45; }));

    std::map<std::string, int> perType;
    std::vector<std::string> texts;
    for (auto& body : collector.bodies()) {
        ++perType[CodeOf(body)];
        texts.push_back(CodeMsgOf(body));
    }
    EXPECT_EQ(perType, (std::map<std::string, int>{{"5001", 20}, {"5002", 5}, {"5003", 20}}));
    // Errors fill places 0 to 19, asserts 20 to 24 and exceptions 25 to 44, so these two are the
    // first of their kinds.
    EXPECT_EQ(texts[20], "::::::Type:Assert Cond:assert 0 Stack:at Check()");
    EXPECT_EQ(texts[25], "::::::Type:Exception Cond:exception 0 Stack:at Run()");
    // Only the start is compared, since the order among the three writer threads is open.
    EXPECT_EQ(texts[0].rfind("::::::Type:Error Cond:error ", 0), 0u) << texts[0];

    RecordMsg::Reset();  // the capture ends with it
    Console::Write(ConsoleKind::Exception, "after reset");
    EXPECT_EQ(RecordMsg::queuedCount(), 0u);
}

}  // namespace
}  // namespace moon
