#pragma once
// Resumable work on the main thread, written as a C++20 coroutine:
//
//   Task Loader::Run() {
//       co_await NextFrame();
//       co_await WaitSeconds(0.5);
//       co_await LoadPart();          // another Task, run to its end first
//       auto text = co_await request; // anything that offers a Completion
//   }
//
// A component starts a task (Component::StartTask); the task runs at once up to its
// first suspension, and the engine resumes it in the task phase of a later frame when
// what it waits for is ready. A task belongs to its component: it stops when the
// component is destroyed, when its scene object is deactivated, or on StopTask /
// StopAllTasks. Stopping destroys the coroutine frame, so locals are cleaned up; a
// task must re-check its handles after every co_await. An exception that leaves a
// task is written to the console and ends that task only.

#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace moon {

namespace detail {
class TaskRunner;
class TaskScheduler;
}

enum class TimeKind { Game, Real };

class Task {
public:
    struct promise_type;
    using CoroutineHandle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(CoroutineHandle h) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        detail::TaskRunner* runner = nullptr;
        std::coroutine_handle<> continuation;
        std::exception_ptr error;

        Task get_return_object() { return Task(CoroutineHandle::from_promise(*this)); }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };

    Task() = default;
    Task(Task&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Task& operator=(Task&& other) noexcept;
    ~Task();

    [[nodiscard]] bool valid() const { return static_cast<bool>(m_handle); }
    [[nodiscard]] bool done() const { return !m_handle || m_handle.done(); }

    // Awaiting a task from another task runs it as a nested step of the same task.
    struct NestedAwaiter {
        CoroutineHandle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(CoroutineHandle parent) noexcept;
        void await_resume() const;
    };
    NestedAwaiter operator co_await() && { return {m_handle}; }

private:
    friend class detail::TaskRunner;
    friend class detail::TaskScheduler;
    explicit Task(CoroutineHandle h) : m_handle(h) {}

    CoroutineHandle m_handle;
};

// Suspends the task until `ready()` answers true in a later task phase. The basis of
// every awaitable below; anything else a task can wait for is built on it.
struct WaitCondition {
    std::function<bool()> ready;

    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::CoroutineHandle h);
    void await_resume() const noexcept {}
};

// Resumes in the next frame.
[[nodiscard]] WaitCondition NextFrame();
// Resumes in the first frame at or after `seconds` from now, in game time (scaled,
// paused with the game) or real time.
[[nodiscard]] WaitCondition WaitSeconds(double seconds, TimeKind kind = TimeKind::Game);
// Resumes in the first task phase in which `predicate` answers true.
[[nodiscard]] WaitCondition WaitUntil(std::function<bool()> predicate);

}  // namespace moon
