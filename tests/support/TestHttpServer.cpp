/*
 * Serves on a separate thread: Start binds first, so the port is known, and returns once the
 * server runs; Stop ends the loop and joins.
 */
#include "support/TestHttpServer.h"

#include <chrono>
#include <stdexcept>

namespace moon::test {

TestHttpServer::~TestHttpServer() { Stop(); }

int TestHttpServer::Start() {
    m_port = server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) throw std::runtime_error("test server cannot bind 127.0.0.1");
    m_thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

void TestHttpServer::Stop() {
    // Without a running thread there is nothing to join, so a repeated Stop returns here.
    if (!m_thread.joinable()) return;
    server.stop();
    m_thread.join();
}

std::string TestHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

}  // namespace moon::test
