#pragma once
// One transfer of a web request: what the request sends, and what comes back. The
// main thread fills the request part and hands the transfer to the transfer thread;
// from then on the response part belongs to that thread until `completed` is set,
// which happens on the main thread (posted through Engine::Post) after the response
// is whole. Local-file requests fill the response on the main thread directly.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/WebRequest.h"

typedef void CURL;
struct curl_slist;

namespace moon::detail {

struct WebResponse {
    WebRequestResult result = WebRequestResult::InProgress;
    std::string error;
    long responseCode = 0;
    std::vector<WebHeader> headers;
    Bytes body;
    std::optional<Texture2D> texture;
};

struct HttpTransfer {
    HttpTransfer();
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    WebRequestKind kind = WebRequestKind::Data;
    CURL* easy = nullptr;
    curl_slist* requestHeaders = nullptr;
    curl_slist* resolve = nullptr;
    std::string body;         // kept alive for the POST
    std::string statusLine;   // "HTTP/1.1 404 Not Found", the error text of an HTTP error
    char curlError[256] = {};

    WebResponse response;
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::int64_t> expected{-1};
    bool completed = false;  // main thread only
};

}  // namespace moon::detail
