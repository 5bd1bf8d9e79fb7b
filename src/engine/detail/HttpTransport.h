#pragma once
// The engine's transfer thread: one libcurl multi handle that runs every http(s)
// transfer, so transfers go on between frames and never block one. Finished
// transfers are completed on the main thread through Engine::Post. Owned by the
// Engine and made on the first transfer; destroying it aborts what is in flight.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

typedef void CURLM;
typedef void CURL;

namespace moon {
class Engine;
}

namespace moon::detail {

struct HttpTransfer;

class HttpTransport {
public:
    explicit HttpTransport(Engine& engine);
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    // Any thread.
    void Start(std::shared_ptr<HttpTransfer> transfer);
    void Cancel(std::shared_ptr<HttpTransfer> transfer);

private:
    void Run();
    void TakeQueued();
    void Finish(CURL* easy, int curlCode);

    Engine& m_engine;
    CURLM* m_multi;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<HttpTransfer>> m_queued;
    std::vector<std::shared_ptr<HttpTransfer>> m_cancelled;
    bool m_stopping = false;
    std::unordered_map<CURL*, std::shared_ptr<HttpTransfer>> m_active;  // transfer thread only
    std::thread m_thread;
};

}  // namespace moon::detail
