/*
 * Runs transfers on a thread of its own around a libcurl multi handle. Start and Cancel only queue
 * under the mutex and wake the thread; Run then moves the queues into the active map, drives
 * libcurl and finishes what is done. The map belongs to that thread until the destructor has
 * joined it.
 */
#include "engine/detail/HttpTransport.h"

#include <curl/curl.h>

#include "engine/Engine.h"
#include "engine/detail/HttpTransfer.h"

namespace moon::detail {

HttpTransport::HttpTransport(Engine& engine) : m_engine(engine), m_multi(curl_multi_init()) {
    m_thread = std::thread([this] { Run(); });
}

HttpTransport::~HttpTransport() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    curl_multi_wakeup(m_multi);
    m_thread.join();
    // Handles leave the multi handle before the map lets go of the transfers, whose destructor
    // cleans the handles up.
    for (auto& [easy, transfer] : m_active) curl_multi_remove_handle(m_multi, easy);
    m_active.clear();
    curl_multi_cleanup(m_multi);
}

void HttpTransport::Start(std::shared_ptr<HttpTransfer> transfer) {
    {
        std::lock_guard lock(m_mutex);
        m_queued.push_back(std::move(transfer));
    }
    curl_multi_wakeup(m_multi);
}

void HttpTransport::Cancel(std::shared_ptr<HttpTransfer> transfer) {
    {
        std::lock_guard lock(m_mutex);
        m_cancelled.push_back(std::move(transfer));
    }
    curl_multi_wakeup(m_multi);
}

void HttpTransport::Run() {
    while (true) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) return;
        }
        TakeQueued();
        int running = 0;
        curl_multi_perform(m_multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
            if (message->msg == CURLMSG_DONE) Finish(message->easy_handle, message->data.result);
        }
        // A wakeup sent before this call still ends it at once, so a transfer queued since
        // TakeQueued does not wait out the 1000 ms.
        curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
    }
}

void HttpTransport::TakeQueued() {
    std::vector<std::shared_ptr<HttpTransfer>> queued, cancelled;
    {
        std::lock_guard lock(m_mutex);
        queued.swap(m_queued);
        cancelled.swap(m_cancelled);
    }
    // Additions come first, so a transfer started and cancelled in the same round is added and
    // then removed. One that has already finished is no longer in the map and is skipped.
    for (auto& transfer : queued) {
        curl_multi_add_handle(m_multi, transfer->easy);
        m_active.emplace(transfer->easy, std::move(transfer));
    }
    for (auto& transfer : cancelled) {
        if (m_active.erase(transfer->easy) > 0) curl_multi_remove_handle(m_multi, transfer->easy);
    }
}

void HttpTransport::Finish(CURL* easy, int curlCode) {
    auto it = m_active.find(easy);
    if (it == m_active.end()) return;
    auto transfer = std::move(it->second);
    m_active.erase(it);
    curl_multi_remove_handle(m_multi, easy);

    FinishTransfer(*transfer, curlCode);
    // The captured shared_ptr keeps the transfer alive after it has left the map.
    m_engine.Post([transfer] { transfer->completed = true; });
}

}  // namespace moon::detail
