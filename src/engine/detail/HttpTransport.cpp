#include "engine/detail/HttpTransport.h"

#include <curl/curl.h>

#include "engine/Engine.h"
#include "engine/detail/HttpTransfer.h"

namespace moon::detail {

namespace {

WebRequestResult ResultOf(CURLcode code) {
    switch (code) {
        case CURLE_OK: return WebRequestResult::Success;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return WebRequestResult::NameResolutionError;
        case CURLE_OPERATION_TIMEDOUT: return WebRequestResult::TimeoutError;
        default: return WebRequestResult::ConnectionError;
    }
}

}  // namespace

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

    auto& response = transfer->response;
    auto code = static_cast<CURLcode>(curlCode);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.responseCode);
    response.result = ResultOf(code);
    if (code != CURLE_OK) {
        response.error = transfer->curlError[0] ? transfer->curlError : curl_easy_strerror(code);
    } else if (response.responseCode >= 400) {
        response.result = WebRequestResult::ProtocolError;
        response.error = transfer->statusLine;
    } else if (transfer->kind == WebRequestKind::Texture) {
        // Decoding here keeps a big picture from costing the main thread a frame.
        if (auto texture = Texture2D::Decode(response.body)) {
            response.texture = std::move(*texture);
        } else {
            response.result = WebRequestResult::DataProcessingError;
            response.error = texture.error();
        }
    }
    m_engine.Post([transfer] { transfer->completed = true; });
}

}  // namespace moon::detail
