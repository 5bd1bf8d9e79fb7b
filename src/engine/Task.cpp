/*
 * Runs coroutine tasks across frames. TaskScheduler::Start runs a new task up to its first wait;
 * the wait stores the suspended coroutine and a condition in the task's TaskRunner, and
 * ResumeReady later resumes it once that condition answers true. A nested task shares the runner
 * of the task that awaits it. Stopping marks a runner, and its frame is destroyed only when no
 * scheduler loop or task code is on the call stack, which m_loopDepth tracks.
 */
#include "engine/Task.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <string>

#include "engine/Component.h"
#include "engine/Console.h"
#include "engine/Time.h"
#include "engine/detail/TaskScheduler.h"

namespace moon {

Task& Task::operator=(Task&& other) noexcept {
    if (this != &other) {
        if (m_handle) m_handle.destroy();
        m_handle = std::exchange(other.m_handle, {});
    }
    return *this;
}

Task::~Task() {
    if (m_handle) m_handle.destroy();
}

std::coroutine_handle<> Task::FinalAwaiter::await_suspend(CoroutineHandle h) noexcept {
    // A nested task hands control straight back to the task that awaited it.
    if (auto next = h.promise().continuation) return next;
    // Returns control to the resume() in TaskScheduler::Run. The root frame stays suspended at its
    // end, so done() and its error can still be read.
    return std::noop_coroutine();
}

std::coroutine_handle<> Task::NestedAwaiter::await_suspend(CoroutineHandle parent) noexcept {
    // With the shared runner, a wait inside the child suspends the whole task and makes the child
    // the part to resume.
    child.promise().runner = parent.promise().runner;
    child.promise().continuation = parent;
    return child;
}

void Task::NestedAwaiter::await_resume() const {
    // A child's exception surfaces at the co_await, where the parent can catch it.
    if (child && child.promise().error) std::rethrow_exception(child.promise().error);
}

void WaitCondition::await_suspend(Task::CoroutineHandle h) {
    assert(h.promise().runner && "a task must be started by a component before it can wait");
    h.promise().runner->Wait(h, std::move(ready));
}

WaitCondition NextFrame() {
    int frame = Time::frameCount();
    return {[frame] { return Time::frameCount() > frame; }};
}

WaitCondition WaitSeconds(double seconds, TimeKind kind) {
    auto now = [kind] { return kind == TimeKind::Game ? Time::time() : Time::realtimeSinceStartup(); };
    double deadline = now() + seconds;
    int frame = Time::frameCount();
    // The frame test makes even a zero wait last until the next frame. Started at time 2.0 with
    // 0.5 seconds, the task still waits at 2.49 and resumes at 2.51.
    return {[=] { return Time::frameCount() > frame && now() >= deadline; }};
}

WaitCondition WaitUntil(std::function<bool()> predicate) { return {std::move(predicate)}; }

namespace detail {

namespace {

std::string Describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace

TaskRunner::TaskRunner(int id, Component& owner, Task task)
    : id(id), owner(&owner), root(std::move(task)), current(root.m_handle) {
    root.m_handle.promise().runner = this;
}

void TaskRunner::Wait(std::coroutine_handle<> leaf, std::function<bool()> condition) {
    current = leaf;
    ready = std::move(condition);
}

TaskScheduler::~TaskScheduler() { Clear(); }

int TaskScheduler::Start(Component& owner, Task task) {
    if (!task.valid() || task.done()) return 0;
    auto& runner = *m_runners.emplace_back(std::make_unique<TaskRunner>(m_nextId++, owner, std::move(task)));
    ++m_loopDepth;
    Run(runner);
    --m_loopDepth;
    // Read before EraseStopped, which may free the runner. A task that has already finished yields
    // 0.
    int id = runner.stopped ? 0 : runner.id;
    EraseStopped();
    return id;
}

void TaskScheduler::Stop(int id) {
    for (auto& r : m_runners) {
        if (r->id == id) r->stopped = true;
    }
    EraseStopped();
}

void TaskScheduler::StopAll(const Component& owner) {
    for (auto& r : m_runners) {
        if (r->owner.get() == &owner || !r->owner) r->stopped = true;
    }
    EraseStopped();
}

void TaskScheduler::ResumeReady() {
    ++m_loopDepth;
    // Tasks started during the pass can grow m_runners, so the loop walks a copy of the pointers;
    // the new tasks are first polled in a later pass.
    std::vector<TaskRunner*> snapshot;
    snapshot.reserve(m_runners.size());
    for (auto& r : m_runners) snapshot.push_back(r.get());
    for (TaskRunner* r : snapshot) {
        if (r->stopped) continue;
        if (!r->owner) {
            r->stopped = true;
            continue;
        }
        if (r->ready && r->ready()) Run(*r);
    }
    --m_loopDepth;
    EraseStopped();
}

void TaskScheduler::Clear() {
    for (auto& r : m_runners) r->stopped = true;
    EraseStopped();
}

bool TaskScheduler::Running(int id) const {
    for (auto& r : m_runners) {
        if (r->id == id) return !r->stopped;
    }
    return false;
}

void TaskScheduler::Run(TaskRunner& runner) {
    // Both members are cleared before resuming, because the coroutine may call Wait and store the
    // next ones.
    auto leaf = std::exchange(runner.current, {});
    runner.ready = nullptr;
    ++m_loopDepth;
    leaf.resume();
    --m_loopDepth;
    if (runner.root.done()) {
        if (auto& error = runner.root.m_handle.promise().error) {
            Console::Write(ConsoleKind::Exception, "Task ended by an exception: " + Describe(error));
        }
        runner.stopped = true;
    }
}

void TaskScheduler::EraseStopped() {
    if (m_loopDepth > 0) return;
    // Destroying a frame can run destructors that stop other tasks: erase in rounds.
    while (true) {
        auto it = std::find_if(m_runners.begin(), m_runners.end(), [](auto& r) { return r->stopped; });
        if (it == m_runners.end()) return;
        auto doomed = std::move(*it);
        m_runners.erase(it);
        // The raised depth makes nested EraseStopped calls return at once; the runners they marked
        // are picked up by the next round.
        ++m_loopDepth;
        doomed.reset();
        --m_loopDepth;
    }
}

}  // namespace detail
}  // namespace moon
