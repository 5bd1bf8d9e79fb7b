#pragma once
// Maps the path of a request (after the prefix, percent-decoding done) to a file under
// the content root, refusing every path that could reach outside it. A path must be
// relative and made of plain names: no "..", ".", empty segments, backslashes or NUL
// characters; and the file it names, with every symbolic link resolved, must still lie
// under the root. A path ending in "/" names a directory, which is never served.
// Refusals carry a reason for the server's log. Any thread.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace moon::tools {

struct ContentPathError {
    enum class Kind {
        Refused,   // the path tries to leave the root, or cannot be a plain file name
        NotFound,  // a safe path that names no regular file
    };
    Kind kind;
    std::string reason;
};

// `root` must be canonical (ContentServer resolves it once at start).
[[nodiscard]] std::expected<std::filesystem::path, ContentPathError> ResolveContentPath(
    const std::filesystem::path& root, std::string_view relative);

}  // namespace moon::tools
