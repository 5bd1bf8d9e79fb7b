#include "engine/Engine.h"

#include <algorithm>
#include <cassert>
#include <exception>

#include "engine/CallGuard.h"
#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Console.h"
#include "engine/SceneObject.h"
#include "engine/detail/HttpTransport.h"

namespace moon {

namespace {

Engine* g_current = nullptr;

// Destroying a scene can make its objects' OnDestroy create others; a few rounds
// settle any sane content, and the bound keeps a hostile one from looping forever.
constexpr int MAX_SCENE_DESTROY_ROUNDS = 8;

}  // namespace

Engine::Engine(EngineOptions options)
    : m_options(std::move(options)), m_activeScene(std::make_unique<Scene>(m_options.firstSceneName)) {
    assert(!g_current && "only one Engine may exist at a time");
    g_current = this;
    m_times.fixedDeltaTime = m_options.fixedDeltaTime;
    m_times.startMonotonic = Clock::Current().MonotonicSeconds();
}

Engine::~Engine() {
    // The objects go while the transfer thread still runs: a request they abort is
    // cancelled there. Then the thread stops, aborting what is still in flight.
    DestroyScene(*m_activeScene);
    DestroyScene(m_keptScene);
    m_tasks.Clear();
    FreeParked();
    m_http.reset();
    g_current = nullptr;
}

Engine& Engine::Current() {
    assert(g_current && "no Engine exists");
    return *g_current;
}

bool Engine::Exists() { return g_current != nullptr; }

detail::HttpTransport& Engine::http() {
    if (!m_http) m_http = std::make_unique<detail::HttpTransport>(*this);
    return *m_http;
}

void Engine::Step(double deltaSeconds) {
    {
        CallGuard frame;
        RunFrame(deltaSeconds);
    }
    FreeParked();
}

void Engine::RunFrame(double deltaSeconds) {
    double unscaled = std::max(0.0, deltaSeconds);
    m_times.unscaledDeltaTime = unscaled;
    m_times.deltaTime = std::min(unscaled, m_options.maximumDeltaTime) * m_times.timeScale;
    m_times.time += m_times.deltaTime;
    m_times.unscaledTime += unscaled;
    ++m_times.frameCount;

    std::vector<std::function<void()>> posted;
    {
        std::lock_guard lock(m_postMutex);
        posted.swap(m_posted);
    }
    for (auto& fn : posted) {
        try {
            fn();
        } catch (const std::exception& e) {
            Console::Write(ConsoleKind::Exception, std::string("main-thread job threw: ") + e.what());
        }
    }

    auto pumps = m_pumps;
    for (auto& [id, pump] : pumps) pump();

    m_tasks.ResumeReady();

    ForEachComponent([](Component& c) {
        if (c.m_enableCalled && !c.m_started) {
            c.m_started = true;
            c.Call("Start", [&c] { c.Start(); });
        }
    });
    ForEachComponent([](Component& c) {
        if (c.m_enableCalled && c.m_started) c.Call("Update", [&c] { c.Update(); });
    });
    ForEachComponent([](Component& c) {
        if (c.m_enableCalled && c.m_started) c.Call("LateUpdate", [&c] { c.LateUpdate(); });
    });
    RunFixedSteps();
    FinishFrame();
}

void Engine::Park(std::unique_ptr<SceneObject> object) { m_parkedObjects.push_back(std::move(object)); }

void Engine::Park(std::unique_ptr<Component> component) { m_parkedComponents.push_back(std::move(component)); }

void Engine::FreeParked() {
    if (CallGuard::active()) return;
    // Freeing runs destructors, which may destroy more (a closing VM's finalizers):
    // what they destroy is parked meanwhile and freed in the next round.
    while (!m_parkedComponents.empty() || !m_parkedObjects.empty()) {
        auto components = std::move(m_parkedComponents);
        auto objects = std::move(m_parkedObjects);
        m_parkedComponents.clear();
        m_parkedObjects.clear();
        CallGuard freeing;
        for (auto& component : components) component.reset();
        for (auto& object : objects) object.reset();
    }
}

void Engine::Post(std::function<void()> fn) {
    std::lock_guard lock(m_postMutex);
    m_posted.push_back(std::move(fn));
}

Engine::PumpId Engine::AddFramePump(std::function<void()> pump) {
    m_pumps.emplace_back(m_nextPumpId, std::move(pump));
    return m_nextPumpId++;
}

void Engine::RemoveFramePump(PumpId id) {
    std::erase_if(m_pumps, [id](auto& p) { return p.first == id; });
}

void Engine::Register(Component& component) { m_components.emplace_back(&component); }

void Engine::RegisterScene(std::string name, std::function<void(Scene&)> build) {
    m_sceneBuilders[std::move(name)] = std::move(build);
}

// Only notes the name: a later call in the same frame replaces it, and an empty name means no
// load.
void Engine::LoadScene(std::string name) { m_pendingSceneLoad = std::move(name); }

void Engine::Pause(bool paused) {
    ForEachComponent([paused](Component& c) {
        // Tests m_awoken rather than m_enableCalled, so being enabled is not a condition for
        // hearing of a pause; Quit does the same.
        if (c.m_awoken) c.Call("OnApplicationPause", [&c, paused] { c.OnApplicationPause(paused); });
    });
}

void Engine::Quit() {
    m_quitting = true;
    ForEachComponent([](Component& c) {
        if (c.m_awoken) c.Call("OnApplicationQuit", [&c] { c.OnApplicationQuit(); });
    });
}

template <class Fn>
void Engine::ForEachComponent(Fn&& fn) {
    // Components added during the pass wait for the next one; the vector may grow
    // under us, so read it by index each time.
    size_t count = m_components.size();
    for (size_t i = 0; i < count && i < m_components.size(); ++i) {
        // A handle gives null once its component is gone. Such entries stay in place until the
        // frame ends, so the indices do not shift during a pass.
        if (Component* c = m_components[i].get(); c && !c->m_destroying) fn(*c);
    }
}

void Engine::RunFixedSteps() {
    // A step of zero or less would never use up the accumulator.
    if (m_times.fixedDeltaTime <= 0) return;
    // Time left over carries to the next frame: with steps of 0.02, a frame of 0.05 runs two and
    // leaves about 0.01.
    m_fixedAccumulator += m_times.deltaTime;
    int steps = 0;
    for (; m_fixedAccumulator >= m_times.fixedDeltaTime && steps < MAX_FIXED_STEPS_PER_FRAME; ++steps) {
        m_fixedAccumulator -= m_times.fixedDeltaTime;
        ForEachComponent([](Component& c) {
            if (c.m_enableCalled && c.m_started) c.Call("FixedUpdate", [&c] { c.FixedUpdate(); });
        });
    }
    // A huge time scale (a script may set any) asks for more fixed steps than any frame
    // can run; the time beyond the cap is dropped, as a long frame's is.
    if (steps == MAX_FIXED_STEPS_PER_FRAME) m_fixedAccumulator = 0;
}

void Engine::FinishFrame() {
    // A destroy may request more destroys; those run in the same frame.
    while (!m_pendingDestroys.empty()) {
        // Taken out first because DestroyImmediate may lead to new requests, which would otherwise
        // grow the vector being walked.
        auto pending = std::move(m_pendingDestroys);
        m_pendingDestroys.clear();
        for (auto& handle : pending) Object::DestroyImmediate(handle.get());
    }
    if (!m_pendingSceneLoad.empty()) {
        // The name is cleared before the switch, so a LoadScene call made while the old scene is
        // destroyed or the new one built is kept for the next frame.
        std::string name = std::exchange(m_pendingSceneLoad, {});
        DestroyScene(*m_activeScene);
        m_activeScene = std::make_unique<Scene>(name);
        // A name without a registered builder still becomes the active scene, just an empty one.
        if (auto it = m_sceneBuilders.find(name); it != m_sceneBuilders.end()) it->second(*m_activeScene);
    }
    std::erase_if(m_components, [](const Handle<Component>& c) { return !c; });
}

void Engine::DestroyScene(Scene& scene) {
    for (int round = 0; round < MAX_SCENE_DESTROY_ROUNDS && !scene.m_roots.empty(); ++round) {
        for (SceneObject* root : scene.roots()) Object::DestroyImmediate(root);
    }
    // Roots that remain after the last round are dropped from the list without another destroy
    // call.
    scene.m_roots.clear();
}

}  // namespace moon
