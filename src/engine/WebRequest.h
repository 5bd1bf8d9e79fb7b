#pragma once
// A web request, as the launcher, the asset manager and the scripts use them: GET of
// text or bytes, of a picture (decoded to a Texture2D) or of an asset bundle's bytes,
// and POST of a form body; with a time-out, an explicit HTTP proxy and extra headers.
//
// http(s) transfers run on the engine's transfer thread (libcurl's multi interface)
// and never block a frame; file:// URLs and package URLs ("jar:file://<package>!/
// assets/<path>") are answered from the local disk with the same result model. Either
// way the result is handed over on the main thread inside Engine::Step, so isDone()
// turns true at the earliest in the frame after Send(), and a task can wait for it:
//
//   auto request = WebRequest::Get(url);
//   request->Send();
//   co_await *request;
//   if (request->result() == WebRequestResult::Success) Use(request->text());
//
// The request belongs to its creator; destroying it (or Dispose()) aborts a transfer
// still in flight and frees everything. Main thread only.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Bytes.h"
#include "engine/Task.h"
#include "engine/Texture2D.h"

namespace moon {

namespace detail {
struct HttpTransfer;
}

enum class WebRequestKind { Data, Texture, AssetBundle };

enum class WebRequestResult {
    InProgress,
    Success,
    NameResolutionError,  // the host name did not resolve
    ConnectionError,      // connect, transfer or local file failure
    TimeoutError,
    ProtocolError,        // the server answered with an HTTP error status
    DataProcessingError,  // the body arrived but could not be decoded (a picture)
    Aborted,
};

struct WebHeader {
    std::string name;
    std::string value;
};

struct WebRequestOptions {
    std::chrono::milliseconds timeout{0};  // 0: no time-out
    std::string proxy{};                   // "http://127.0.0.1:8080"; empty: none
    std::vector<WebHeader> headers{};      // a header with an empty value removes a default one
};

class WebRequest {
public:
    [[nodiscard]] static std::unique_ptr<WebRequest> Get(std::string url, WebRequestOptions options = {});
    [[nodiscard]] static std::unique_ptr<WebRequest> GetTexture(std::string url, WebRequestOptions options = {});
    [[nodiscard]] static std::unique_ptr<WebRequest> GetAssetBundle(std::string url, WebRequestOptions options = {});
    // POST of `body` as it stands, sent with `contentType`.
    [[nodiscard]] static std::unique_ptr<WebRequest> Post(
        std::string url, std::string body, WebRequestOptions options = {},
        std::string contentType = "application/x-www-form-urlencoded");
    // Fields encoded as a web form does: "a=1&b=x%26y".
    [[nodiscard]] static std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields);

    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    void Send();
    // Ends a transfer in flight; the request is done with result Aborted.
    void Abort();
    // Aborts and frees the response; the request keeps only its URL.
    void Dispose();

    [[nodiscard]] const std::string& url() const { return m_url; }
    [[nodiscard]] WebRequestKind kind() const { return m_kind; }
    [[nodiscard]] bool isDone() const;
    [[nodiscard]] WebRequestResult result() const;
    // Name resolution, connection, time-out or abort.
    [[nodiscard]] bool isNetworkError() const;
    // The server answered with a status of 400 or more.
    [[nodiscard]] bool isHttpError() const { return result() == WebRequestResult::ProtocolError; }
    [[nodiscard]] const std::string& error() const;
    [[nodiscard]] long responseCode() const;
    [[nodiscard]] const std::vector<WebHeader>& responseHeaders() const;
    // The first header of that name, compared ignoring case.
    [[nodiscard]] std::optional<std::string> GetResponseHeader(std::string_view name) const;
    [[nodiscard]] const Bytes& bytes() const;
    [[nodiscard]] std::string_view text() const { return AsText(bytes()); }
    // The decoded picture of a texture request that succeeded.
    [[nodiscard]] const Texture2D* texture() const;
    // Bytes of the body received so far (live while in flight).
    [[nodiscard]] std::uint64_t downloadedBytes() const;
    // 0..1; 0 while the size is unknown.
    [[nodiscard]] float downloadProgress() const;

    [[nodiscard]] WaitCondition operator co_await() const {
        return WaitUntil([this] { return isDone(); });
    }

    // Tests and tools answer host names without asking the DNS: `address` (an IP
    // literal) for that host, or nothing to make the name fail to resolve. Applies to
    // requests sent afterwards without a proxy (a proxy resolves the names it is given),
    // HttpClient's included.
    static void SetResolveOverride(std::string host, std::optional<std::string> address);
    static void ClearResolveOverrides();

private:
    WebRequest(std::string url, WebRequestKind kind, WebRequestOptions options);
    void SendLocal();

    std::string m_url;
    WebRequestKind m_kind;
    WebRequestOptions m_options;
    std::string m_method = "GET";
    std::string m_body;
    std::string m_contentType;
    std::shared_ptr<detail::HttpTransfer> m_transfer;
    bool m_sent = false;
};

}  // namespace moon
