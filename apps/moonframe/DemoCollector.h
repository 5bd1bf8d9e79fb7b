#pragma once
// The demo's collection endpoint (--collector): an HTTP server on 127.0.0.1 inside the
// client that takes both reporters' posts, so a demo run shows its telemetry without
// anything leaving the machine. Once the launcher has set the reporters up,
// PointReporters sends them here instead (the launcher lets them send every frame);
// Finish sends the step log, waits until every report has been posted, and answers how
// many arrived. Main thread.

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
    [[nodiscard]] static std::expected<std::unique_ptr<DemoCollector>, std::string> Start();
    ~DemoCollector();
    DemoCollector(const DemoCollector&) = delete;
    DemoCollector& operator=(const DemoCollector&) = delete;

    void PointReporters() const;
    [[nodiscard]] int Finish(Engine& engine);

private:
    DemoCollector() = default;

    httplib::Server m_server;
    std::thread m_thread;
    std::string m_url;
    std::atomic<int> m_received{0};
};

}  // namespace moon::app
