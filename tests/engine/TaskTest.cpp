/*
 * Checks coroutine tasks owned by a component: when they resume, how they nest, and what ends
 * them. Each task notes what it reached together with the frame number, so one comparison of the
 * trace covers both order and timing. StartTask runs the body up to its first wait at once, and
 * later parts run only inside engine steps. Real time comes from a manual clock that the tests
 * advance themselves, so nothing here sleeps.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Clock.h"
#include "engine/Completion.h"
#include "engine/Component.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"

namespace moon {
namespace {

class Host : public Component {};

class TaskTest : public testing::Test {
protected:
    std::vector<std::string> trace;
    // Declared before the engine, so it is in place when the engine is built and is removed only
    // after the engine is gone.
    ScopedManualClock clock;
    Engine engine;
    // Needs the running engine above, so the order of these members matters.
    SceneObject& object = SceneObject::Create("Host");
    Host& host = *object.AddComponent<Host>();

    void Note(const std::string& what) { trace.push_back(what + "@" + std::to_string(Time::frameCount())); }
};

TEST_F(TaskTest, RunsAtOnceToItsFirstWaitThenOnTheRightFrames) {
    // A coroutine lambda reads its captures through the lambda object, so the lambda is kept in a
    // named variable that outlives the running task.
    auto task = [this]() -> Task {
        Note("start");
        co_await NextFrame();
        Note("next");
        co_await WaitSeconds(0.25);  // four frames of 0.1 s: ready in frame 4 (time 0.4 >= 0.35)
        Note("waited");
    };
    int id = host.StartTask(task());
    EXPECT_EQ(trace, (std::vector<std::string>{"start@0"}));
    EXPECT_TRUE(host.TaskRunning(id));
    for (int i = 0; i < 5; ++i) engine.Step(0.1);
    EXPECT_EQ(trace, (std::vector<std::string>{"start@0", "next@1", "waited@4"}));
    EXPECT_FALSE(host.TaskRunning(id));
}

TEST_F(TaskTest, RealTimeWaitsFollowTheClockNotTheGameTime) {
    // Game time now stands still, so only the manual clock can end the wait; the 0.5 passed to
    // each step counts for nothing.
    Time::SetTimeScale(0);
    auto task = [this]() -> Task {
        co_await WaitSeconds(1.0, TimeKind::Real);
        Note("real");
    };
    host.StartTask(task());
    engine.Step(0.5);
    // One millisecond short of the second, so the task must still be waiting in frame 2.
    clock->Advance(std::chrono::milliseconds(999));
    engine.Step(0.5);
    EXPECT_TRUE(trace.empty());
    clock->Advance(std::chrono::milliseconds(1));
    engine.Step(0.5);
    EXPECT_EQ(trace, (std::vector<std::string>{"real@3"}));
}

TEST_F(TaskTest, NestedTasksRunToTheirEndBeforeTheParentGoesOn) {
    auto child = [this](int n) -> Task {
        for (int i = 0; i < n; ++i) co_await NextFrame();
        Note("child");
    };
    auto parent = [this, child]() -> Task {
        co_await child(2);
        Note("parent");
    };
    host.StartTask(parent());
    for (int i = 0; i < 3; ++i) engine.Step(0.01);
    // The child waits two frames and ends in frame 2; the parent goes on in that same frame
    // instead of losing another one.
    EXPECT_EQ(trace, (std::vector<std::string>{"child@2", "parent@2"}));
}

TEST_F(TaskTest, ACompletionPostedFromAWorkerResumesTheTaskWithItsValue) {
    Completion<std::string> reply;
    auto task = [this, reply]() -> Task {
        std::string text = co_await reply;
        Note(text);
    };
    host.StartTask(task());
    // The worker only posts a job, and Complete itself runs inside the engine's step. Joining
    // first makes sure the job is queued before that step.
    std::thread worker([&] { engine.Post([reply]() mutable { reply.Complete("ok"); }); });
    worker.join();
    engine.Step(0.01);  // the posted job runs before tasks resume
    EXPECT_EQ(trace, (std::vector<std::string>{"ok@1"}));
}

TEST_F(TaskTest, StoppingDestroysTheFrameAndItsLocals) {
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = alive;
    // The pointer is a parameter, not a capture, so it lives in the coroutine frame. After the
    // move the frame is its sole owner, and the weak pointer tells when the frame is destroyed.
    auto task = []([[maybe_unused]] std::shared_ptr<int> held) -> Task {
        while (true) co_await NextFrame();
    };
    host.StartTask(task(std::move(alive)));
    engine.Step(0.01);
    EXPECT_FALSE(watch.expired());
    host.StopAllTasks();
    EXPECT_TRUE(watch.expired());
}

TEST_F(TaskTest, DeactivationAndDestructionStopTasksAndInactiveObjectsStartNone) {
    auto forever = []() -> Task {
        while (true) co_await NextFrame();
    };
    int first = host.StartTask(forever());
    object.SetActive(false);
    EXPECT_FALSE(host.TaskRunning(first));
    // Id 0 means that no task was started.
    EXPECT_EQ(host.StartTask(forever()), 0);

    // Activation does not bring back the task that was stopped, so a new one is started for the
    // destruction check.
    object.SetActive(true);
    int second = host.StartTask(forever());
    EXPECT_TRUE(host.TaskRunning(second));
    Object::DestroyImmediate(&object);
    // Asked of the engine, because the host was destroyed together with its object.
    EXPECT_FALSE(engine.tasks().Running(second));
}

TEST_F(TaskTest, ATaskMayStopItselfAndAnExceptionEndsOnlyThatTask) {
    std::vector<ConsoleLine> lines;
    ScopedConsoleSubscription capture([&](const ConsoleLine& line) { lines.push_back(line); });
    auto selfStopping = [this]() -> Task {
        co_await NextFrame();
        // Stops the very task that is running. The body still carries on to its next wait and is
        // never resumed from there, so the note stays unwritten.
        host.StopAllTasks();
        co_await NextFrame();
        Note("never");
    };
    auto throwing = []() -> Task {
        co_await NextFrame();
        throw std::runtime_error("bad content");
    };
    host.StartTask(selfStopping());
    object.AddComponent<Host>()->StartTask(throwing());  // another owner: the self-stop leaves it alone
    for (int i = 0; i < 3; ++i) engine.Step(0.01);
    EXPECT_TRUE(trace.empty());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().kind, ConsoleKind::Exception);
    EXPECT_NE(lines.back().text.find("bad content"), std::string::npos);
}

}  // namespace
}  // namespace moon
