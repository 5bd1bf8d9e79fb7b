#include "engine/WebRequest.h"

#include <algorithm>
#include <cassert>
#include <cctype>

#include <curl/curl.h>

#include "engine/Engine.h"
#include "engine/Package.h"
#include "engine/Resolver.h"
#include "engine/detail/HttpTransfer.h"
#include "engine/detail/HttpTransport.h"

namespace moon {

namespace {

constexpr std::string_view FILE_SCHEME = "file://";

// The casts matter because std::tolower is undefined for negative values, which a plain char can
// hold.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

detail::HttpTransport& Transport() { return Engine::Current().http(); }

// Completes a transfer on the main thread in the next frame, the same way a network
// answer arrives.
void CompleteNextFrame(std::shared_ptr<detail::HttpTransfer> transfer) {
    // Capturing the shared pointer keeps the transfer alive until the posted call runs, even if
    // the request is destroyed first.
    Engine::Current().Post([transfer] { transfer->completed = true; });
}

// A package URL's entry, or the file a file:// URL names.
std::expected<Bytes, std::string> ReadLocal(std::string_view url) {
    return Package::ReadLocation(Package::ParseUrl(url) ? url : url.substr(FILE_SCHEME.size()));
}

}  // namespace

WebRequest::WebRequest(std::string url, WebRequestKind kind, WebRequestOptions options)
    : m_url(std::move(url)), m_kind(kind), m_options(std::move(options)),
      m_transfer(std::make_shared<detail::HttpTransfer>()) {
    m_transfer->kind = kind;
}

WebRequest::~WebRequest() { Abort(); }

std::unique_ptr<WebRequest> WebRequest::Get(std::string url, WebRequestOptions options) {
    // The constructor is private, which std::make_unique could not reach.
    return std::unique_ptr<WebRequest>(new WebRequest(std::move(url), WebRequestKind::Data, std::move(options)));
}

std::unique_ptr<WebRequest> WebRequest::GetTexture(std::string url, WebRequestOptions options) {
    return std::unique_ptr<WebRequest>(new WebRequest(std::move(url), WebRequestKind::Texture, std::move(options)));
}

std::unique_ptr<WebRequest> WebRequest::GetAssetBundle(std::string url, WebRequestOptions options) {
    return std::unique_ptr<WebRequest>(
        new WebRequest(std::move(url), WebRequestKind::AssetBundle, std::move(options)));
}

// Starts as a Get, so the kind is Data, and then changes the method and adds the body before
// anything is sent.
std::unique_ptr<WebRequest> WebRequest::Post(std::string url, std::string body, WebRequestOptions options,
                                             std::string contentType) {
    auto request = Get(std::move(url), std::move(options));
    request->m_method = "POST";
    request->m_body = std::move(body);
    request->m_contentType = std::move(contentType);
    return request;
}

// Escapes names and values separately, so an '&' or '=' inside them cannot be taken for a
// separator: the field "q" with "a b" gives "q=a%20b". Fields keep their order, and no fields give
// an empty body.
std::string WebRequest::FormBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    detail::InitCurlOnce();
    std::string body;
    for (auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        for (const std::string* part : {&name, &value}) {
            // A length of 0 makes curl measure the string itself, which still gives 0 for an empty
            // std::string because its data ends in a NUL.
            char* escaped = curl_easy_escape(nullptr, part->data(), static_cast<int>(part->size()));
            body += escaped ? escaped : "";
            curl_free(escaped);
            if (part == &name) body += '=';
        }
    }
    return body;
}

void WebRequest::Send() {
    // Debug builds stop here on a second Send; with asserts off it is ignored by the next line.
    assert(!m_sent && "a web request is sent once");
    if (m_sent) return;
    m_sent = true;
    if (m_url.starts_with(FILE_SCHEME) || Package::ParseUrl(m_url)) {
        SendLocal();
        return;
    }
    // The body is moved rather than copied, which is possible because a request is sent only once.
    detail::HttpRequestParts request{.url = m_url, .method = m_method, .body = std::move(m_body),
                                     .contentType = m_contentType, .options = m_options};
    // If preparation fails nothing is started, yet the request still completes through the posted
    // call, so a waiting task wakes up.
    if (!detail::PrepareTransfer(*m_transfer, std::move(request))) {
        CompleteNextFrame(m_transfer);
        return;
    }
    Transport().Start(m_transfer);
}

// Reads, and for a texture request decodes, during Send itself, so a large file holds up the
// calling frame. Only the completion is deferred. A picture that does not decode gives
// DataProcessingError but leaves its body readable.
void WebRequest::SendLocal() {
    auto& response = m_transfer->response;
    auto bytes = ReadLocal(m_url);
    if (!bytes) {
        response.result = WebRequestResult::ConnectionError;
        response.error = bytes.error();
    } else {
        response.body = std::move(*bytes);
        m_transfer->received = response.body.size();
        m_transfer->expected = static_cast<std::int64_t>(response.body.size());
        response.result = WebRequestResult::Success;
        if (m_kind == WebRequestKind::Texture) {
            if (auto texture = Texture2D::Decode(response.body)) {
                response.texture = std::move(*texture);
            } else {
                response.result = WebRequestResult::DataProcessingError;
                response.error = texture.error();
            }
        }
    }
    CompleteNextFrame(m_transfer);
}

void WebRequest::Abort() {
    if (!m_sent || m_transfer->completed) return;
    if (m_transfer->easy && Engine::Exists()) {
        if (detail::HttpTransport* transport = Engine::Current().runningHttp()) transport->Cancel(m_transfer);
    }
    // A completion already posted by the transfer thread lands on this orphan instead.
    auto aborted = std::make_shared<detail::HttpTransfer>();
    aborted->kind = m_kind;
    aborted->response.result = WebRequestResult::Aborted;
    aborted->response.error = "Request aborted";
    aborted->completed = true;
    m_transfer = std::move(aborted);
}

// Aborting first means the response cleared below is no longer shared with a running transfer.
// Pointers and views taken earlier from texture(), bytes() or text() must not be used afterwards.
void WebRequest::Dispose() {
    Abort();
    auto& response = m_transfer->response;
    response.headers = {};
    response.body = {};
    response.texture.reset();
}

bool WebRequest::isDone() const { return m_transfer->completed; }

WebRequestResult WebRequest::result() const {
    return m_transfer->completed ? m_transfer->response.result : WebRequestResult::InProgress;
}

bool WebRequest::isNetworkError() const {
    switch (result()) {
        case WebRequestResult::NameResolutionError:
        case WebRequestResult::ConnectionError:
        case WebRequestResult::TimeoutError:
        case WebRequestResult::Aborted: return true;
        default: return false;
    }
}

const std::string& WebRequest::error() const {
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call; the header and body accessors do the same.
    static const std::string NONE;
    return m_transfer->completed ? m_transfer->response.error : NONE;
}

long WebRequest::responseCode() const { return m_transfer->completed ? m_transfer->response.responseCode : 0; }

const std::vector<WebHeader>& WebRequest::responseHeaders() const {
    static const std::vector<WebHeader> NONE;
    return m_transfer->completed ? m_transfer->response.headers : NONE;
}

std::optional<std::string> WebRequest::GetResponseHeader(std::string_view name) const {
    for (auto& header : responseHeaders()) {
        if (EqualsIgnoreCase(header.name, name)) return header.value;
    }
    return std::nullopt;
}

const Bytes& WebRequest::bytes() const {
    static const Bytes NONE;
    return m_transfer->completed ? m_transfer->response.body : NONE;
}

const Texture2D* WebRequest::texture() const {
    return m_transfer->completed && m_transfer->response.texture ? &*m_transfer->response.texture : nullptr;
}

// Not gated by completed, so it can be polled for progress during a transfer.
std::uint64_t WebRequest::downloadedBytes() const { return m_transfer->received; }

float WebRequest::downloadProgress() const {
    if (m_transfer->completed) return 1.0f;
    // Loaded once, so the check and the division use the same value even if the transfer changes
    // it meanwhile. 250 of 1000 bytes gives 0.25; an expected size of 0 or less counts as unknown.
    auto expected = m_transfer->expected.load();
    return expected > 0 ? static_cast<float>(static_cast<double>(m_transfer->received) / expected) : 0.0f;
}

void WebRequest::SetResolveOverride(std::string host, std::optional<std::string> address) {
    Resolver::SetOverride(std::move(host), std::move(address));
}

void WebRequest::ClearResolveOverrides() { Resolver::ClearOverrides(); }

}  // namespace moon
