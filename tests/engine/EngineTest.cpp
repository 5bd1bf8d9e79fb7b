/*
 * Steps an engine by chosen deltas and checks what a frame does: how time is scaled and capped,
 * how many fixed steps run, and when posted jobs and pumps are called. Small components count
 * fixed steps or throw, and console subscriptions collect the reports. The last two tests cover
 * the manual clock and the lifetime of a console subscription.
 */
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"

namespace moon {
namespace {

class Thrower : public Component {
protected:
    void Update() override { throw std::runtime_error("script error"); }
};

TEST(EngineTest, TimeAdvancesByScaledAndUnscaledDeltas) {
    Engine engine(EngineOptions{.maximumDeltaTime = 0.25});
    engine.Step(0.1);
    Time::SetTimeScale(0.5);
    engine.Step(0.1);
    engine.Step(2.0);  // a stall counts as the maximum delta in game time
    EXPECT_EQ(Time::frameCount(), 3);
    // The cap comes before the scale: 2.0 is cut to 0.25, then halved to 0.125. The other order
    // would give 1.0, cut to 0.25.
    EXPECT_DOUBLE_EQ(Time::deltaTime(), 0.125);
    EXPECT_DOUBLE_EQ(Time::time(), 0.1 + 0.05 + 0.125);
    EXPECT_DOUBLE_EQ(Time::unscaledTime(), 2.2);
    EXPECT_DOUBLE_EQ(Time::unscaledDeltaTime(), 2.0);
}

class FixedCounter : public Component {
public:
    int steps = 0;

protected:
    void FixedUpdate() override { ++steps; }
};

// A script may set any time scale: a huge one must not make a frame run fixed steps
// without end, and one that is not a number is ignored.
TEST(EngineTest, AnyTimeScaleKeepsFramesFinite) {
    Engine engine;
    auto* counter = SceneObject::Create("Physics").AddComponent<FixedCounter>();
    engine.Step(0.02);
    // Steps of the first frame are set aside, so the difference below belongs to the huge frame
    // alone.
    int before = counter->steps;
    Time::SetTimeScale(1e12);
    engine.Step(0.02);
    EXPECT_EQ(counter->steps - before, MAX_FIXED_STEPS_PER_FRAME);
    for (double notANumber : {std::nan(""), HUGE_VAL}) {
        Time::SetTimeScale(notANumber);
        EXPECT_EQ(Time::timeScale(), 1e12);
    }
}

TEST(EngineTest, PostedJobsFromManyThreadsAllRunOnTheMainThreadInTheNextStep) {
    Engine engine;
    auto mainThread = std::this_thread::get_id();
    std::atomic<int> offMain = 0;
    // A plain int will do while the jobs run one after another on this thread; offMain is atomic
    // because it would count jobs on other threads.
    int ran = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                engine.Post([&] {
                    ++ran;
                    if (std::this_thread::get_id() != mainThread) ++offMain;
                });
            }
        });
    }
    // After the joins all 4 x 100 jobs are queued, and none has run, since posting only stores
    // them.
    for (auto& w : workers) w.join();
    EXPECT_EQ(ran, 0);
    engine.Step(0.01);
    EXPECT_EQ(ran, 400);
    EXPECT_EQ(offMain, 0);
}

TEST(EngineTest, PumpsRunEveryFrameUntilRemoved) {
    Engine engine;
    int polls = 0;
    auto id = engine.AddFramePump([&] { ++polls; });
    engine.Step(0.01);
    engine.Step(0.01);
    engine.RemoveFramePump(id);
    engine.Step(0.01);
    EXPECT_EQ(polls, 2);
}

TEST(EngineTest, AThrowingComponentIsReportedAndTheFrameGoesOn) {
    Engine engine;
    std::vector<ConsoleLine> lines;
    ScopedConsoleSubscription capture([&](const ConsoleLine& line) { lines.push_back(line); });
    SceneObject::Create("Bad").AddComponent<Thrower>();
    int posted = 0;
    engine.Post([&] { throw std::runtime_error("job"); });
    engine.Post([&] { ++posted; });
    engine.Step(0.01);
    EXPECT_EQ(posted, 1);
    // One line for the job and one for the component, in that order: posted jobs run before
    // Update, and the throwing job does not stop the next one.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].kind, ConsoleKind::Exception);
    EXPECT_EQ(lines[1].text, "Update of Bad threw: script error");
}

TEST(ClockTest, ManualClockDrivesLocalTimeAndRealTime) {
    // The clock is in place before the engine starts, so its one-second advance is the whole real
    // time since startup; it also carries the local date across midnight into April.
    ScopedManualClock clock(Clock::FromLocal({2026, 3, 31, 23, 59, 59}));
    Engine engine;
    clock->Advance(std::chrono::seconds(1));
    EXPECT_EQ(Clock::Current().LocalNow(), (LocalDateTime{2026, 4, 1, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(Time::realtimeSinceStartup(), 1.0);
}

TEST(ConsoleTest, SubscribersGetEveryLineWithItsKindUntilTheyLeave) {
    std::vector<ConsoleLine> lines;
    {
        ScopedConsoleSubscription capture([&](const ConsoleLine& line) { lines.push_back(line); });
        Console::Write(ConsoleKind::Warning, "w");
        Console::Write(ConsoleKind::Exception, "e", "at frame 1");
    }
    // The subscription ended with the block above, so this line is not collected.
    Console::Write(ConsoleKind::Log, "after");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].kind, ConsoleKind::Warning);
    EXPECT_EQ(lines[1].stackTrace, "at frame 1");
}

}  // namespace
}  // namespace moon
