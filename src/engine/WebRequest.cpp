#include "engine/WebRequest.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include <curl/curl.h>
#include <sys/mman.h>

#include "engine/Engine.h"
#include "engine/Package.h"
#include "engine/detail/HttpTransfer.h"
#include "engine/detail/HttpTransport.h"

namespace moon {

namespace {

constexpr std::string_view FILE_SCHEME = "file://";
constexpr long RECEIVE_BUFFER_SIZE = 1024 * 1024;

std::mutex g_resolveMutex;
std::map<std::string, std::optional<std::string>> g_resolveOverrides;

void GlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view TrimLineEnd(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    return text;
}

// A body of megabytes would take a page fault per 4 KiB written; asking for huge pages
// where the kernel offers them on request cuts that by 512, which is most of the cost
// of receiving a big file into memory.
void AdviseHugePages(std::uint8_t* data, size_t size) {
    constexpr uintptr_t HUGE_PAGE = 2 * 1024 * 1024;
    if (size < 2 * HUGE_PAGE) return;
    auto begin = (reinterpret_cast<uintptr_t>(data) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    auto end = (reinterpret_cast<uintptr_t>(data) + size) & ~(HUGE_PAGE - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<detail::HttpTransfer*>(user);
    size_t length = size * count;
    auto& body = transfer.response.body;
    if (body.empty()) {
        curl_off_t announced = -1;
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0) {
            transfer.expected = announced;
            body.reserve(static_cast<size_t>(announced));
            AdviseHugePages(body.data(), body.capacity());
        }
    }
    body.insert(body.end(), data, data + length);
    transfer.received += length;
    return length;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<detail::HttpTransfer*>(user);
    size_t length = size * count;
    std::string_view line = TrimLineEnd({data, length});
    if (line.starts_with("HTTP/")) {
        // A new response (after a redirect or a 100 Continue) starts its headers afresh.
        transfer.statusLine = line;
        transfer.response.headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        transfer.response.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    }
    return length;
}

struct HostAndPort {
    std::string host;
    std::string port;
};

std::optional<HostAndPort> HostOf(const std::string& url) {
    CURLU* parsed = curl_url();
    std::optional<HostAndPort> result;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        result = HostAndPort{host, port};
    }
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(parsed);
    return result;
}

// The override for the URL's host: nothing when there is none, an empty optional
// inside when the name must fail to resolve.
std::optional<std::optional<std::string>> ResolveOverrideFor(const std::string& host) {
    std::lock_guard lock(g_resolveMutex);
    auto it = g_resolveOverrides.find(host);
    if (it == g_resolveOverrides.end()) return std::nullopt;
    return it->second;
}

detail::HttpTransport& Transport() { return Engine::Current().http(); }

// Completes a transfer on the main thread in the next frame, the same way a network
// answer arrives.
void CompleteNextFrame(std::shared_ptr<detail::HttpTransfer> transfer) {
    Engine::Current().Post([transfer] { transfer->completed = true; });
}

std::expected<Bytes, std::string> ReadLocal(std::string_view url) {
    if (auto location = Package::ParseUrl(url)) {
        auto package = Package::Open(location->package);
        if (!package) return std::unexpected(package.error());
        return (*package)->Read(location->entry);
    }
    std::string path(url.substr(FILE_SCHEME.size()));
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("file not found: " + path);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected("cannot read file: " + path);
    return bytes;
}

}  // namespace

WebRequest::WebRequest(std::string url, WebRequestKind kind, WebRequestOptions options)
    : m_url(std::move(url)), m_kind(kind), m_options(std::move(options)),
      m_transfer(std::make_shared<detail::HttpTransfer>()) {
    m_transfer->kind = kind;
}

WebRequest::~WebRequest() { Abort(); }

std::unique_ptr<WebRequest> WebRequest::Get(std::string url, WebRequestOptions options) {
    return std::unique_ptr<WebRequest>(new WebRequest(std::move(url), WebRequestKind::Data, std::move(options)));
}

std::unique_ptr<WebRequest> WebRequest::GetTexture(std::string url, WebRequestOptions options) {
    return std::unique_ptr<WebRequest>(new WebRequest(std::move(url), WebRequestKind::Texture, std::move(options)));
}

std::unique_ptr<WebRequest> WebRequest::GetAssetBundle(std::string url, WebRequestOptions options) {
    return std::unique_ptr<WebRequest>(
        new WebRequest(std::move(url), WebRequestKind::AssetBundle, std::move(options)));
}

std::unique_ptr<WebRequest> WebRequest::Post(std::string url, std::string body, WebRequestOptions options,
                                             std::string contentType) {
    auto request = Get(std::move(url), std::move(options));
    request->m_method = "POST";
    request->m_body = std::move(body);
    request->m_contentType = std::move(contentType);
    return request;
}

std::string WebRequest::FormBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    GlobalInitOnce();
    std::string body;
    for (auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        for (const std::string* part : {&name, &value}) {
            char* escaped = curl_easy_escape(nullptr, part->data(), static_cast<int>(part->size()));
            body += escaped ? escaped : "";
            curl_free(escaped);
            if (part == &name) body += '=';
        }
    }
    return body;
}

void WebRequest::Send() {
    assert(!m_sent && "a web request is sent once");
    if (m_sent) return;
    m_sent = true;
    if (m_url.starts_with(FILE_SCHEME) || Package::ParseUrl(m_url)) {
        SendLocal();
        return;
    }
    auto& transfer = *m_transfer;
    auto host = HostOf(m_url);
    if (host) {
        if (auto forced = ResolveOverrideFor(host->host)) {
            if (!*forced) {
                transfer.response.result = WebRequestResult::NameResolutionError;
                transfer.response.error = "Could not resolve host: " + host->host;
                CompleteNextFrame(m_transfer);
                return;
            }
            std::string entry = host->host + ":" + host->port + ":" + **forced;
            transfer.resolve = curl_slist_append(transfer.resolve, entry.c_str());
        }
    }
    GlobalInitOnce();
    CURL* easy = curl_easy_init();
    transfer.easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.curlError);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 8L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    // Larger reads than the 16 KiB default: content files run to megabytes.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, RECEIVE_BUFFER_SIZE);
    if (m_options.timeout.count() > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(m_options.timeout.count()));
    // An empty text keeps libcurl from taking a proxy from the environment: only an
    // explicit proxy is used.
    curl_easy_setopt(easy, CURLOPT_PROXY, m_options.proxy.c_str());
    if (transfer.resolve) curl_easy_setopt(easy, CURLOPT_RESOLVE, transfer.resolve);
    if (m_method == "POST") {
        transfer.body = std::move(m_body);
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.body.size()));
        transfer.requestHeaders =
            curl_slist_append(transfer.requestHeaders, ("Content-Type: " + m_contentType).c_str());
    }
    for (auto& header : m_options.headers) {
        // "Name:" tells libcurl to drop a header it would add by itself (Expect, Accept).
        std::string line = header.name + ":" + (header.value.empty() ? "" : " " + header.value);
        transfer.requestHeaders = curl_slist_append(transfer.requestHeaders, line.c_str());
    }
    if (transfer.requestHeaders) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.requestHeaders);
    Transport().Start(m_transfer);
}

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
    if (m_transfer->easy && Engine::Exists()) Transport().Cancel(m_transfer);
    // A completion already posted by the transfer thread lands on this orphan instead.
    auto aborted = std::make_shared<detail::HttpTransfer>();
    aborted->kind = m_kind;
    aborted->response.result = WebRequestResult::Aborted;
    aborted->response.error = "Request aborted";
    aborted->completed = true;
    m_transfer = std::move(aborted);
}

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

std::uint64_t WebRequest::downloadedBytes() const { return m_transfer->received; }

float WebRequest::downloadProgress() const {
    if (m_transfer->completed) return 1.0f;
    auto expected = m_transfer->expected.load();
    return expected > 0 ? static_cast<float>(static_cast<double>(m_transfer->received) / expected) : 0.0f;
}

void WebRequest::SetResolveOverride(std::string host, std::optional<std::string> address) {
    std::lock_guard lock(g_resolveMutex);
    g_resolveOverrides[std::move(host)] = std::move(address);
}

void WebRequest::ClearResolveOverrides() {
    std::lock_guard lock(g_resolveMutex);
    g_resolveOverrides.clear();
}

namespace detail {

HttpTransfer::HttpTransfer() = default;

HttpTransfer::~HttpTransfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(requestHeaders);
    curl_slist_free_all(resolve);
}

}  // namespace detail
}  // namespace moon
