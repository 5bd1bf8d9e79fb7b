/*
 * Appends each part to one string in a fixed order; an empty heading still leaves its line feed,
 * so the URL is on the second line when the heading has no break.
 */
#include "launcher/ErrorInfo.h"

#include "engine/WebRequest.h"

namespace moon {

std::string GetErrorInfo2(const WebRequest& www, std::string_view keyInfo) {
    std::string text;
    text.append(keyInfo).append("\n");
    text.append("url:").append(www.url()).append("\n");
    text.append("errorInfo:").append(www.error()).append("\n");
    text.append("responseCode:").append(std::to_string(static_cast<std::int64_t>(www.responseCode()))).append("\n");
    text.append("ResponseHeaders:\n");
    for (const auto& header : www.responseHeaders()) text.append(header.name).append(":").append(header.value).append("\n");
    return text;
}

}  // namespace moon
