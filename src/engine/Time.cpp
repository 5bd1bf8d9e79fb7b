/*
 * Answers the frame loop's times from the running engine's stored values, and lets the time scale
 * be changed. Reads go through one helper that supplies zero when no engine exists, so callers
 * need no check of their own.
 */
#include "engine/Time.h"

#include <cmath>

#include "engine/Clock.h"
#include "engine/Engine.h"

namespace moon {

namespace {

template <class Reader>
auto Read(Reader&& read) -> decltype(read(Engine::Current())) {
    return Engine::Exists() ? read(Engine::Current()) : decltype(read(Engine::Current())){};
}

}  // namespace

double Time::time() { return Read([](Engine& e) { return e.m_times.time; }); }
double Time::deltaTime() { return Read([](Engine& e) { return e.m_times.deltaTime; }); }
double Time::unscaledTime() { return Read([](Engine& e) { return e.m_times.unscaledTime; }); }
double Time::unscaledDeltaTime() { return Read([](Engine& e) { return e.m_times.unscaledDeltaTime; }); }
int Time::frameCount() { return Read([](Engine& e) { return e.m_times.frameCount; }); }
double Time::fixedDeltaTime() { return Read([](Engine& e) { return e.m_times.fixedDeltaTime; }); }
double Time::timeScale() { return Read([](Engine& e) { return e.m_times.timeScale; }); }

// Asks the clock at the moment of the call, so two reads within one frame can differ, unlike the
// stored values above.
double Time::realtimeSinceStartup() {
    return Read([](Engine& e) { return Clock::Current().MonotonicSeconds() - e.m_times.startMonotonic; });
}

// Without an engine the scale is dropped, not remembered for a later one.
void Time::SetTimeScale(double scale) {
    // A scale that is not a number would turn every later game time into one.
    if (!std::isfinite(scale) || !Engine::Exists()) return;
    Engine::Current().m_times.timeScale = scale < 0 ? 0 : scale;
}

}  // namespace moon
