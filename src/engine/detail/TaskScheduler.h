#pragma once
// The engine's side of tasks: one runner per started task, resumed in the task phase
// of Engine::Step when its wait condition is ready. Runners are only erased outside
// the resume loop, so a task may start or stop tasks (itself included) while it runs.

#include <functional>
#include <memory>
#include <vector>

#include "engine/Object.h"
#include "engine/Task.h"

namespace moon {

class Component;

namespace detail {

class TaskRunner {
public:
    TaskRunner(int id, Component& owner, Task task);

    void Wait(std::coroutine_handle<> leaf, std::function<bool()> ready);

    int id;
    Handle<Component> owner;
    Task root;
    std::coroutine_handle<> current;  // the innermost suspended coroutine of the task
    std::function<bool()> ready;
    bool stopped = false;
};

class TaskScheduler {
public:
    ~TaskScheduler();

    // Runs the task up to its first suspension; 0 when it finished right away.
    int Start(Component& owner, Task task);
    void Stop(int id);
    void StopAll(const Component& owner);
    void ResumeReady();
    void Clear();

    [[nodiscard]] bool Running(int id) const;

private:
    void Run(TaskRunner& runner);
    void EraseStopped();

    std::vector<std::unique_ptr<TaskRunner>> m_runners;
    int m_nextId = 1;
    int m_loopDepth = 0;
};

}  // namespace detail
}  // namespace moon
