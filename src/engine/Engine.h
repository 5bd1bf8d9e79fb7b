#pragma once
// The frame loop. One Engine exists at a time (Engine::Current()); the app makes it
// and calls Step(dt) once per frame, tests call Step with a fixed delta by hand.
//
// One Step runs, in order: the main-thread queue (Post), the frame pumps (web
// requests and other polled transfers), task resumption, Start of components that
// have not started, Update, LateUpdate, fixed steps (FixedUpdate every
// fixedDeltaTime of game time), then the destroys requested during the frame and a
// requested scene load. Everything runs on the thread that calls Step; only Post may
// be called from other threads.
//
// Objects destroyed while code may still run on them are parked, not freed (CallGuard);
// the end of every Step frees what is parked.
//
// Destroying the engine first destroys the objects of both scenes and every task, then
// stops the transfer thread (aborting transfers still in flight).

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Object.h"
#include "engine/Scene.h"
#include "engine/detail/TaskScheduler.h"

namespace moon {

class Component;
class SceneObject;

namespace detail {
class HttpTransport;
}

// The most fixed steps one frame runs, however much game time it covers.
inline constexpr int MAX_FIXED_STEPS_PER_FRAME = 100;

struct EngineOptions {
    double fixedDeltaTime = 0.02;
    // A longer frame is cut to this much game time, so a stall does not run a
    // flood of fixed steps.
    double maximumDeltaTime = 1.0 / 3.0;
    std::string firstSceneName = "Start";
};

class Engine {
public:
    explicit Engine(EngineOptions options = {});
    // Destroys every object of both scenes (OnDisable, OnDestroy) and every task.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    [[nodiscard]] static Engine& Current();
    [[nodiscard]] static bool Exists();

    void Step(double deltaSeconds);

    // Runs `fn` on the main thread at the start of the next Step. Any thread.
    void Post(std::function<void()> fn);

    using PumpId = int;
    // A function polled once per frame, before tasks resume (transfer completions).
    PumpId AddFramePump(std::function<void()> pump);
    void RemoveFramePump(PumpId id);

    [[nodiscard]] Scene& activeScene() { return *m_activeScene; }
    [[nodiscard]] Scene& keptScene() { return m_keptScene; }
    // A builder that fills a scene of that name when it is loaded.
    void RegisterScene(std::string name, std::function<void(Scene&)> build);
    // Replaces the active scene at the end of the frame: its objects are destroyed,
    // kept objects stay, and the registered builder (if any) fills the new one.
    void LoadScene(std::string name);

    // Tells every awoken component that the application paused or resumed.
    void Pause(bool paused);
    // Tells every awoken component that the application quits; quitting() turns true.
    void Quit();
    [[nodiscard]] bool quitting() const { return m_quitting; }

    [[nodiscard]] detail::TaskScheduler& tasks() { return m_tasks; }
    // The transfer thread of web requests, started on first use.
    [[nodiscard]] detail::HttpTransport& http();
    // The transfer thread when it runs, else nullptr: cancelling needs none started.
    [[nodiscard]] detail::HttpTransport* runningHttp() const { return m_http.get(); }

private:
    friend class Object;
    friend class SceneObject;
    friend class Time;

    struct FrameTimes {
        double time = 0, deltaTime = 0, unscaledTime = 0, unscaledDeltaTime = 0;
        double fixedDeltaTime = 0.02, timeScale = 1, startMonotonic = 0;
        int frameCount = 0;
    };

    void Register(Component& component);
    void RequestDestroy(Object& object) { m_pendingDestroys.emplace_back(&object); }
    // Keep a destroyed object's memory until FreeParked.
    void Park(std::unique_ptr<SceneObject> object);
    void Park(std::unique_ptr<Component> component);
    // Frees what is parked, unless a CallGuard says something may still run on it.
    void FreeParked();
    void RunFrame(double deltaSeconds);
    template <class Fn>
    void ForEachComponent(Fn&& fn);
    void RunFixedSteps();
    void FinishFrame();
    void DestroyScene(Scene& scene);

    EngineOptions m_options;
    FrameTimes m_times;
    double m_fixedAccumulator = 0;
    std::unique_ptr<Scene> m_activeScene;
    Scene m_keptScene{"DontDestroyOnLoad"};
    std::unordered_map<std::string, std::function<void(Scene&)>> m_sceneBuilders;
    std::string m_pendingSceneLoad;
    std::vector<Handle<Component>> m_components;  // creation order: the order of Update
    std::vector<Handle<Object>> m_pendingDestroys;
    std::vector<std::unique_ptr<Component>> m_parkedComponents;  // freed first: they name their scene object
    std::vector<std::unique_ptr<SceneObject>> m_parkedObjects;
    std::vector<std::pair<PumpId, std::function<void()>>> m_pumps;
    PumpId m_nextPumpId = 1;
    detail::TaskScheduler m_tasks;
    bool m_quitting = false;

    std::mutex m_postMutex;
    std::vector<std::function<void()>> m_posted;
    std::unique_ptr<detail::HttpTransport> m_http;
};

}  // namespace moon
