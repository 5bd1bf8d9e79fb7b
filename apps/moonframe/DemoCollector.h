#pragma once
// The demo's collection endpoint (--collector): an HTTP server on 127.0.0.1 inside the
// client that takes both reporters' posts, so a demo run shows its telemetry without
// anything leaving the machine. Starting it starts the crash-report client and the
// reporters, pointed at it, and lets them send every frame; Finish sends the step log,
// waits until every report has been posted, and answers how many arrived. Main thread.

#include <atomic>
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "engine/Engine.h"

namespace moon::app {

class DemoCollector {
public:
    // The reason when the loopback port cannot be bound.
    [[nodiscard]] static std::expected<std::unique_ptr<DemoCollector>, std::string> Start(Engine& engine);
    ~DemoCollector();
    DemoCollector(const DemoCollector&) = delete;
    DemoCollector& operator=(const DemoCollector&) = delete;

    [[nodiscard]] int Finish(Engine& engine);

private:
    DemoCollector() = default;

    httplib::Server m_server;
    std::thread m_thread;
    std::atomic<int> m_received{0};
};

}  // namespace moon::app
