/*
 * Keeps a component's lifecycle hooks in step with its enabled flag and its object's active state,
 * and passes its tasks to the engine. Refresh compares the wanted state with m_enableCalled, so
 * repeating it with nothing changed calls no enable or disable hook.
 */
#include "engine/Component.h"

#include "engine/Engine.h"

namespace moon {

void Component::SetEnabled(bool enabled) {
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    Refresh(m_owner->activeInHierarchy());
}

void Component::Refresh(bool objectActive) {
    if (m_destroying) objectActive = false;
    if (objectActive && !m_awoken) {
        m_awoken = true;
        Call("Awake", [this] { Awake(); });
        // Awake may have destroyed this component, and then OnEnable must not follow.
        if (!alive()) return;
    }
    bool enable = objectActive && m_enabled;
    if (enable && !m_enableCalled) {
        // Set before the hook runs, so a Refresh triggered from inside OnEnable does not call it a
        // second time.
        m_enableCalled = true;
        Call("OnEnable", [this] { OnEnable(); });
    } else if (!enable && m_enableCalled) {
        m_enableCalled = false;
        Call("OnDisable", [this] { OnDisable(); });
    }
    // Disabling the component alone leaves its tasks running; an inactive object or destruction
    // stops them.
    if (!objectActive) StopAllTasks();
}

int Component::StartTask(Task task) {
    if (!m_owner->activeInHierarchy() || m_destroying) {
        Console::Write(ConsoleKind::Error, "A task cannot start on " + name() + ": the object is inactive");
        return 0;
    }
    return Engine::Current().tasks().Start(*this, std::move(task));
}

void Component::StopTask(int id) {
    if (Engine::Exists()) Engine::Current().tasks().Stop(id);
}

void Component::StopAllTasks() {
    if (Engine::Exists()) Engine::Current().tasks().StopAll(*this);
}

bool Component::TaskRunning(int id) const { return Engine::Exists() && Engine::Current().tasks().Running(id); }

}  // namespace moon
