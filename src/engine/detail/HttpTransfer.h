#pragma once
// One transfer of a web request: what the request sends, and what comes back. The
// main thread fills the request part and hands the transfer to the transfer thread;
// from then on the response part belongs to that thread until `completed` is set,
// which happens on the main thread (posted through Engine::Post) after the response
// is whole. Local-file requests fill the response on the main thread directly. A
// blocking HttpClient call runs the same transfer on the calling thread.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// The request part of a transfer, as WebRequest and HttpClient both describe it.
struct HttpRequestParts {
    const std::string& url;
    std::string_view method;  // "GET" or "POST"
    std::string body;         // POST only
    std::string_view contentType;
    const WebRequestOptions& options;
};

// Makes the transfer's easy handle for `request`. A resolve override that makes the URL's
// host fail makes no handle: the response then already holds the name-resolution
// error, and the answer is false. Overrides apply only to requests without a proxy.
[[nodiscard]] bool PrepareTransfer(HttpTransfer& transfer, HttpRequestParts request);
// Fills the response from libcurl's outcome of the transfer: result kind, status and
// error text; a picture is decoded. Any thread.
void FinishTransfer(HttpTransfer& transfer, int curlCode);

void InitCurlOnce();

}  // namespace moon::detail
