/*
 * Sets up a libcurl easy handle for one web request and turns its outcome into a response.
 * PrepareTransfer comes first; performing the handle then makes libcurl call OnHeader and OnBody,
 * which fill the response as data arrives, and FinishTransfer comes last with the result code.
 * libcurl holds pointers into the HttpTransfer, so it must stay alive until its handle is done.
 */
#include "engine/detail/HttpTransfer.h"

#include <mutex>

#include <curl/curl.h>

#include "engine/Memory.h"
#include "engine/Resolver.h"

namespace moon::detail {

namespace {

// The type is long because curl_easy_setopt is variadic and reads a long for this option.
constexpr long RECEIVE_BUFFER_SIZE = 1024 * 1024;


std::string_view TrimLineEnd(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    return text;
}

// Returning length tells libcurl that the whole chunk was taken; another count would abort the
// transfer with a write error.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<HttpTransfer*>(user);
    size_t length = size * count;
    auto& body = transfer.response.body;
    // An empty body marks the first chunk, so the announced length is looked up before anything is
    // stored. libcurl gives -1 for an unknown length, and nothing is reserved then.
    if (body.empty()) {
        curl_off_t announced = -1;
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0) {
            transfer.expected = announced;
            body.reserve(static_cast<size_t>(announced));
            // A body of megabytes would otherwise take a page fault per 4 KiB written.
            AdviseHugePages(body.data(), body.capacity());
        }
    }
    body.insert(body.end(), data, data + length);
    transfer.received += length;
    return length;
}

// Gets one header line per call and splits it at the first colon, so a value may hold colons
// itself: "Age: 42" with its line end becomes the name "Age" and the value "42". The blank line
// that ends the headers has no colon and is dropped.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<HttpTransfer*>(user);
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

// CURLU_DEFAULT_PORT fills in the scheme's port when the URL names none, so an https URL without
// one gives "443". A URL that does not parse gives nullopt, and PrepareTransfer then goes on
// without an override.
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

// An HTTP status such as 404 still arrives here as CURLE_OK, because libcurl is not asked to fail
// on it; FinishTransfer tells those apart by the status.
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

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool PrepareTransfer(HttpTransfer& transfer, HttpRequestParts request) {
    // Through a proxy the origin's name is the proxy's to resolve, so no override applies.
    auto host = request.options.proxy.empty() ? HostOf(request.url) : std::nullopt;
    if (host) {
        // There are two levels of optional: an empty outer one means no override for this host, an
        // empty inner one means the host must fail to resolve, and otherwise the text is the
        // address to use.
        if (auto forced = Resolver::OverrideFor(host->host)) {
            if (!*forced) {
                transfer.response.result = WebRequestResult::NameResolutionError;
                transfer.response.error = "Could not resolve host: " + host->host;
                return false;
            }
            // CURLOPT_RESOLVE takes "host:port:address", which is why HostOf finds a port even
            // when the URL leaves it out.
            std::string entry = host->host + ":" + host->port + ":" + **forced;
            transfer.resolve = curl_slist_append(transfer.resolve, entry.c_str());
        }
    }
    InitCurlOnce();
    CURL* easy = curl_easy_init();
    transfer.easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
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
    const auto& options = request.options;
    if (options.timeout.count() > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    // An empty text keeps libcurl from taking a proxy from the environment: only an
    // explicit proxy is used.
    curl_easy_setopt(easy, CURLOPT_PROXY, options.proxy.c_str());
    if (transfer.resolve) curl_easy_setopt(easy, CURLOPT_RESOLVE, transfer.resolve);
    if (request.method == "POST") {
        // libcurl keeps only the pointer it gets for CURLOPT_POSTFIELDS, so the body moves into
        // the transfer before its address is taken.
        transfer.body = std::move(request.body);
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.body.size()));
        transfer.requestHeaders = curl_slist_append(
            transfer.requestHeaders, ("Content-Type: " + std::string(request.contentType)).c_str());
    }
    for (auto& header : options.headers) {
        // "Name:" tells libcurl to drop a header it would add by itself (Expect, Accept).
        std::string line = header.name + ":" + (header.value.empty() ? "" : " " + header.value);
        transfer.requestHeaders = curl_slist_append(transfer.requestHeaders, line.c_str());
    }
    if (transfer.requestHeaders) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.requestHeaders);
    return true;
}

// A failure of libcurl itself is judged first, then a status of 400 and up, and only then the
// picture. So the error page of a 404 is not decoded as a texture, and a picture that does not
// decode turns a successful transfer into DataProcessingError.
void FinishTransfer(HttpTransfer& transfer, int curlCode) {
    auto& response = transfer.response;
    auto code = static_cast<CURLcode>(curlCode);
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &response.responseCode);
    response.result = ResultOf(code);
    if (code != CURLE_OK) {
        response.error = transfer.curlError[0] ? transfer.curlError : curl_easy_strerror(code);
    } else if (response.responseCode >= 400) {
        response.result = WebRequestResult::ProtocolError;
        response.error = transfer.statusLine;
    } else if (transfer.kind == WebRequestKind::Texture) {
        // Decoding here keeps a big picture from costing the main thread a frame.
        if (auto texture = Texture2D::Decode(response.body)) {
            response.texture = std::move(*texture);
        } else {
            response.result = WebRequestResult::DataProcessingError;
            response.error = texture.error();
        }
    }
}

HttpTransfer::HttpTransfer() = default;

// The handle goes first because it still points at both lists. curl_slist_free_all accepts null,
// so a transfer without lists needs no special case.
HttpTransfer::~HttpTransfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(requestHeaders);
    curl_slist_free_all(resolve);
}

}  // namespace moon::detail
