#pragma once
// An HTTP server for one test: cpp-httplib on 127.0.0.1 with a port the system picks,
// serving on its own thread until the test ends. Register handlers on `server` before
// Start().

#include <string>
#include <thread>

#include <httplib.h>

namespace moon::test {

class TestHttpServer {
public:
    TestHttpServer() = default;
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // Binds and starts serving; answers the port.
    int Start();
    void Stop();

    [[nodiscard]] int port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path.
    [[nodiscard]] std::string Url(const std::string& path = "/") const;

    httplib::Server server;

private:
    int m_port = 0;
    std::thread m_thread;
};

}  // namespace moon::test
