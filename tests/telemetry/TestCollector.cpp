/*
 * Records each POST under the collection path, keeps it waiting while a hold is set, and then
 * answers with the configured status. The handler and the test's calls meet in the fields guarded
 * by one mutex, and a condition variable ends the wait.
 */
#include "TestCollector.h"

#include <algorithm>
#include <chrono>

namespace moon::test {

TestCollector::TestCollector() {
    // A content reader takes the body as it arrives: without one the server would parse
    // a form body, and refuse one above 8 KiB.
    m_http.server.Post("/api/apm/.*", [this](const httplib::Request& req, httplib::Response& res,
                                             const httplib::ContentReader& read) {
        std::string body;
        read([&body](const char* data, std::size_t length) {
            body.append(data, length);
            return true;
        });
        std::unique_lock lock(m_mutex);
        // Recorded before the wait, so a test can see a held request in posts() while it is still
        // unanswered.
        m_posts.push_back(
            {req.target, std::move(body), req.get_header_value("Content-Type"), req.get_header_value("Expect")});
        m_maxInFlight = std::max(m_maxInFlight, ++m_inFlight);
        // Waiting gives up the mutex, so further requests can arrive and raise the in-flight count
        // meanwhile.
        m_released.wait_for(lock, std::chrono::seconds(5), [this] { return !m_hold; });
        --m_inFlight;
        // Read after the wait: a status set during a hold also applies to the requests being held.
        res.status = m_status;
        res.set_content("ok", "text/plain");
    });
    m_http.server.set_keep_alive_max_count(1);
    m_http.Start();
}

// Lets held handlers finish now instead of at their five-second limit.
TestCollector::~TestCollector() { Release(); }

std::string TestCollector::Url(const std::string& id, const std::string& host) const {
    return "http://" + host + ":" + std::to_string(m_http.port()) + "/api/apm/" + id;
}

void TestCollector::AnswerStatus(int status) {
    std::lock_guard lock(m_mutex);
    m_status = status;
}

void TestCollector::Hold() {
    std::lock_guard lock(m_mutex);
    m_hold = true;
}

void TestCollector::Release() {
    {
        std::lock_guard lock(m_mutex);
        m_hold = false;
    }
    m_released.notify_all();
}

std::vector<CollectedPost> TestCollector::posts() const {
    std::lock_guard lock(m_mutex);
    return m_posts;
}

std::vector<std::string> TestCollector::bodies() const {
    std::vector<std::string> bodies;
    for (auto& post : posts()) bodies.push_back(post.body);
    return bodies;
}

int TestCollector::maxInFlight() const {
    std::lock_guard lock(m_mutex);
    return m_maxInFlight;
}

}  // namespace moon::test
