#pragma once
// The text of a failed request's error report: a heading, then the URL, the error, the
// HTTP status and every response header, one per line, each ended by a line feed.
//
//   Host Update Res:
//   url:http://127.0.0.1:8080/cdnres/1.0.1/Android/a.ab?1a2b
//   errorInfo:HTTP/1.1 404 Not Found
//   responseCode:404
//   ResponseHeaders:
//   Content-Type:text/plain

#include <string>
#include <string_view>

namespace moon {

class WebRequest;

[[nodiscard]] std::string GetErrorInfo2(const WebRequest& www, std::string_view keyInfo);

}  // namespace moon
