/*
 * Turns a request path into a canonical file path in two stages: checks on the text alone, then a
 * look at the file system. The first check that fails decides the error. Its kind matters to
 * ContentServer::Serve, which answers Refused at once with 400 but holds NotFound back until
 * faults have been applied.
 */
#include "content-server/ContentPath.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace moon::tools {

namespace {

std::unexpected<ContentPathError> Refused(std::string reason) {
    return std::unexpected(ContentPathError{ContentPathError::Kind::Refused, std::move(reason)});
}

std::unexpected<ContentPathError> NotFound(std::string reason) {
    return std::unexpected(ContentPathError{ContentPathError::Kind::NotFound, std::move(reason)});
}

// Whether `path` is `root` itself or lies below it; both are canonical, so a plain
// comparison of their elements decides.
bool LiesUnder(const std::filesystem::path& path, const std::filesystem::path& root) {
    // Comparing whole elements keeps /srv/content2 out of /srv/content, which a text prefix test
    // would let in.
    return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

}  // namespace

std::expected<std::filesystem::path, ContentPathError> ResolveContentPath(
    const std::filesystem::path& root, std::string_view relative) {
    if (relative.find('\0') != std::string_view::npos) return Refused("NUL character");
    if (relative.find('\\') != std::string_view::npos) return Refused("backslash");
    if (relative.empty() || relative.back() == '/') return NotFound("a directory");
    if (relative.front() == '/') return Refused("absolute path");
    std::size_t start = 0;
    while (start < relative.size()) {
        // For the last segment find gives npos, which min turns into the end of the text.
        std::size_t end = std::min(relative.find('/', start), relative.size());
        std::string_view segment = relative.substr(start, end - start);
        if (segment.empty()) return Refused("empty path segment");
        if (segment == ".") return Refused("'.' segment");
        if (segment == "..") return Refused("'..' segment");
        start = end + 1;
    }

    std::error_code ec;
    // weakly_canonical accepts a tail that does not exist, so a missing file gets as far as the
    // regular-file test below.
    auto resolved = std::filesystem::weakly_canonical(root / std::filesystem::path(relative), ec);
    if (ec) return NotFound("cannot resolve: " + ec.message());
    if (!LiesUnder(resolved, root)) return Refused("resolves outside the root to " + resolved.string());
    if (!std::filesystem::is_regular_file(resolved, ec)) return NotFound("not a file");
    return resolved;
}

}  // namespace moon::tools
