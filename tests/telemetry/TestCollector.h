#pragma once
// A collection endpoint for one test: cpp-httplib on 127.0.0.1 that answers every POST
// under "/api/apm/" and keeps each request as it arrived (target, raw body, content
// type, Expect header), in arrival order. It can answer with an error status, or hold
// every request until Release() (a slow service), and it counts how many requests it
// held at once.

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "support/TestHttpServer.h"

namespace moon::test {

struct CollectedPost {
    std::string target;
    std::string body;
    std::string contentType;
    std::string expect;
};

class TestCollector {
public:
    TestCollector();
    ~TestCollector();

    // "http://<host>:<port>/api/apm/<id>"; the host defaults to the loopback address.
    [[nodiscard]] std::string Url(const std::string& id, const std::string& host = "127.0.0.1") const;
    [[nodiscard]] int port() const { return m_http.port(); }

    void AnswerStatus(int status);
    // Holds every request until Release (or five seconds).
    void Hold();
    void Release();

    [[nodiscard]] std::vector<CollectedPost> posts() const;
    [[nodiscard]] std::vector<std::string> bodies() const;
    [[nodiscard]] int maxInFlight() const;

private:
    TestHttpServer m_http;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::vector<CollectedPost> m_posts;
    int m_status = 200;
    bool m_hold = false;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
};

}  // namespace moon::test
