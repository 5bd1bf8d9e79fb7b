/*
 * Runs one HTTP exchange to its end on the calling thread through curl's easy interface; Get and
 * Post differ only in the request parts they hand to Perform.
 */
#include "engine/HttpClient.h"

#include <curl/curl.h>

#include "engine/detail/HttpTransfer.h"

namespace moon {

namespace {

HttpReply Perform(detail::HttpRequestParts request) {
    detail::HttpTransfer transfer;
    // If preparation fails, nothing is sent or finished, and the reply carries what the response
    // holds at that point.
    if (detail::PrepareTransfer(transfer, std::move(request))) {
        detail::FinishTransfer(transfer, curl_easy_perform(transfer.easy));
    }
    auto& response = transfer.response;
    // The body goes into a string of its own because the transfer ends with this function.
    return {response.result, std::move(response.error), response.responseCode,
            std::string(AsText(response.body))};
}

}  // namespace

HttpReply HttpClient::Get(const std::string& url, const WebRequestOptions& options) {
    return Perform({.url = url, .method = "GET", .body = {}, .contentType = {}, .options = options});
}

HttpReply HttpClient::Post(const std::string& url, std::string body, const WebRequestOptions& options,
                           std::string_view contentType) {
    return Perform({.url = url, .method = "POST", .body = std::move(body), .contentType = contentType,
                    .options = options});
}

}  // namespace moon
