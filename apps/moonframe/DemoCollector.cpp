/*
 * Runs an HTTP server on its own thread that counts posts, and drains the reporters into it at the
 * end of a run. Start must succeed before PointReporters hands out the URL, and Finish steps the
 * engine until both queues are empty. The server thread and the main thread share only the atomic
 * count.
 */
#include "DemoCollector.h"

#include <chrono>

#include "common/FirstUtil.h"
#include "engine/Clock.h"
#include "telemetry/AppPerMonitoring.h"
#include "telemetry/FirstRecordMsg.h"
#include "telemetry/RecordMsg.h"

namespace moon::app {

namespace {

constexpr double DRAIN_SECONDS = 30;

bool ReportersIdle() {
    return FirstRecordMsg::queuedCount() == 0 && !FirstRecordMsg::isSending() && RecordMsg::queuedCount() == 0 &&
           !RecordMsg::isSending();
}

}  // namespace

std::expected<std::unique_ptr<DemoCollector>, std::string> DemoCollector::Start() {
    std::unique_ptr<DemoCollector> collector(new DemoCollector());
    // Handler and thread keep raw pointers into the heap object, which stay valid when the
    // unique_ptr moves.
    auto* received = &collector->m_received;
    collector->m_server.Post("/api/apm/.*", [received](const httplib::Request&, httplib::Response& res,
                                                       const httplib::ContentReader& read) {
        read([](const char*, std::size_t) { return true; });
        ++*received;
        res.set_content("ok", "text/plain");
    });
    int port = collector->m_server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return std::unexpected("the demo collector cannot bind 127.0.0.1");
    collector->m_thread = std::thread([server = &collector->m_server] { server->listen_after_bind(); });
    collector->m_url = "http://127.0.0.1:" + std::to_string(port) + "/api/apm/demo";
    return collector;
}

void DemoCollector::PointReporters() const {
    FirstRecordMsg::Record_Url = m_url;
    RecordMsg::Init();
}

DemoCollector::~DemoCollector() {
    // Waiting first lets pending posts still get an answer; stop then ends listen_after_bind so
    // that join returns. After a failed bind there is no thread to join.
    AppPerMonitoring::WaitForPosts();
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
}

int DemoCollector::Finish(Engine& engine) {
    FirstUtil::SendStepLogList();
    auto& clock = Clock::Current();
    double deadline = clock.MonotonicSeconds() + DRAIN_SECONDS;
    while (!ReportersIdle() && clock.MonotonicSeconds() < deadline) {
        // Steps of zero seconds keep frames running without advancing game time, for 30 seconds at
        // most.
        engine.Step(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    AppPerMonitoring::WaitForPosts();
    return m_received;
}

}  // namespace moon::app
