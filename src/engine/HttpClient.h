#pragma once
// A blocking HTTP exchange for worker threads: GET or form POST with the same options,
// result kinds and resolve overrides as WebRequest, run to its end on the calling
// thread. For work that already lives on its own thread and goes step by step (the
// telemetry posts with their name lookup and re-post); the main thread uses
// WebRequest, which never blocks a frame. Needs no Engine; any thread, any number at
// once.
//
//   auto reply = HttpClient::Post(url, body, {.timeout = std::chrono::milliseconds(5000)});
//   if (reply.result != WebRequestResult::Success) Log::Error(reply.error);

#include <string>

#include "engine/WebRequest.h"

namespace moon {

struct HttpReply {
    WebRequestResult result = WebRequestResult::InProgress;
    std::string error;      // empty on success
    long responseCode = 0;  // 0 when no answer arrived
    std::string body;       // the response body, also of an HTTP error status
};

class HttpClient {
public:
    [[nodiscard]] static HttpReply Get(const std::string& url, const WebRequestOptions& options = {});
    // POST of `body` as it stands, sent with `contentType`.
    [[nodiscard]] static HttpReply Post(const std::string& url, std::string body, const WebRequestOptions& options = {},
                                        std::string_view contentType = "application/x-www-form-urlencoded");
};

}  // namespace moon
