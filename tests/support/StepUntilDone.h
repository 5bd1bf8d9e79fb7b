#pragma once
// Steps the frame loop until a web request is done (or any condition holds), with a
// generous bound so a broken transfer fails the test instead of hanging it.

#include <chrono>
#include <thread>

#include "engine/Engine.h"
#include "engine/WebRequest.h"

namespace moon::test {

template <class Condition>
bool StepUntil(Engine& engine, Condition&& done, std::chrono::seconds bound = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        engine.Step(0.001);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

inline bool StepUntilDone(Engine& engine, const WebRequest& request,
                          std::chrono::seconds bound = std::chrono::seconds(10)) {
    return StepUntil(engine, [&request] { return request.isDone(); }, bound);
}

}  // namespace moon::test
