#pragma once
// A value that arrives later, awaited by a task. The producer completes it once on the
// main thread (a worker posts the completion through Engine::Post); an awaiting task
// resumes in the next task phase and receives the value. Copies share the same state.
//
//   Completion<std::string> reply;
//   worker.Start([reply, &engine]() mutable { engine.Post([reply]() mutable { reply.Complete("ok"); }); });
//   std::string text = co_await reply;

#include <cassert>
#include <memory>
#include <optional>
#include <utility>

#include "engine/Task.h"

namespace moon {

template <class T>
class Completion {
public:
    Completion() : m_state(std::make_shared<std::optional<T>>()) {}

    // The first completion wins; later ones are ignored.
    void Complete(T value) {
        if (!m_state->has_value()) *m_state = std::move(value);
    }
    [[nodiscard]] bool done() const { return m_state->has_value(); }
    [[nodiscard]] const T& value() const {
        assert(done());
        return **m_state;
    }

    struct Awaiter {
        std::shared_ptr<std::optional<T>> state;
        bool await_ready() const noexcept { return state->has_value(); }
        void await_suspend(Task::CoroutineHandle h) {
            WaitCondition{[s = state] { return s->has_value(); }}.await_suspend(h);
        }
        T await_resume() const { return **state; }
    };
    Awaiter operator co_await() const { return {m_state}; }

private:
    std::shared_ptr<std::optional<T>> m_state;
};

}  // namespace moon
