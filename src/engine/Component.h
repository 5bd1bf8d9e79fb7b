#pragma once
// A component: behaviour attached to one scene object, called by the engine through
// the lifecycle hooks below. Derived classes override the hooks they need; all run on
// the main thread inside Engine::Step (or inside the call that triggered them, such
// as AddComponent, SetActive or DestroyImmediate). An exception thrown by a hook is
// written to the console and goes no further.

#include <string>

#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "engine/Task.h"

namespace moon {

class Transform;

class Component : public Object {
public:
    [[nodiscard]] SceneObject& sceneObject() const { return *m_owner; }
    [[nodiscard]] Transform& transform() const { return m_owner->transform(); }
    [[nodiscard]] const std::string& name() const { return m_owner->name(); }

    [[nodiscard]] bool enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    [[nodiscard]] bool isActiveAndEnabled() const { return m_enableCalled; }

    template <class C>
    [[nodiscard]] C* GetComponent() const {
        return m_owner->GetComponent<C>();
    }

    // Starts a task owned by this component; it runs at once up to its first wait.
    // Answers the task's id, or 0 when it finished at once or the object is inactive
    // (an inactive object runs no tasks; the refusal is on the console).
    int StartTask(Task task);
    void StopTask(int id);
    void StopAllTasks();
    [[nodiscard]] bool TaskRunning(int id) const;

protected:
    Component() = default;

    // Right after the component is attached, before Awake, whether or not the object
    // is active. Throwing refuses the component: AddComponent answers nullptr.
    virtual void OnAttach() {}
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

private:
    friend class Engine;
    friend class SceneObject;

    // Runs Awake/OnEnable/OnDisable so the component matches its object's state.
    void Refresh(bool objectActive);
    template <class Hook>
    void Call(const char* hookName, Hook&& hook);

    SceneObject* m_owner = nullptr;
    bool m_enabled = true;
    bool m_awoken = false;
    bool m_started = false;
    bool m_enableCalled = false;
    bool m_destroying = false;
};

}  // namespace moon

#include <exception>

#include "engine/CallGuard.h"
#include "engine/Console.h"

namespace moon {

template <class Hook>
void Component::Call(const char* hookName, Hook&& hook) {
    CallGuard running;
    try {
        hook();
    } catch (const std::exception& e) {
        Console::Write(ConsoleKind::Exception,
                       std::string(hookName) + " of " + m_owner->name() + " threw: " + e.what());
    } catch (...) {
        Console::Write(ConsoleKind::Exception, std::string(hookName) + " of " + m_owner->name() + " threw");
    }
}

}  // namespace moon
