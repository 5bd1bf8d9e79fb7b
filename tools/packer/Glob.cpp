/*
 * Parses a pattern into segments once, then matches paths against it segment by segment. Parse
 * cuts the text at "/", refuses bad segments and keeps the rest; Matches cuts the path the same
 * way and tracks which prefixes of it the pattern can have consumed. A "*" is resolved inside a
 * single segment, so it cannot cross a "/".
 */
#include "packer/Glob.h"

namespace moon::tools {

namespace {

constexpr std::string_view ANY_SEGMENTS = "**";

// The list is never empty: "" gives one empty segment and "a//b" gives "a", "", "b", which is how
// Parse notices doubled and trailing slashes. The views point into `path`, which must outlive
// them.
std::vector<std::string_view> SplitSegments(std::string_view path) {
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) {
            segments.push_back(path.substr(start));
            return segments;
        }
        segments.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
}

// "*" against one segment: the usual single-star walk that returns to the last star
// on a mismatch, linear for the patterns manifests use.
bool SegmentMatches(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            // The last star takes one more character and the rest is tried again. "*.ab" on
            // "x.a.ab" matches ".a", finds "." where it wants "b", and restarts behind the star at
            // n = 2.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

std::expected<Glob, std::string> Glob::Parse(std::string_view text) {
    auto refuse = [&](std::string_view why) {
        return std::unexpected("glob \"" + std::string(text) + "\" " + std::string(why));
    };
    if (text.empty()) return refuse("is empty");
    if (text.front() == '/') return refuse("is absolute; globs are paths below files/");
    if (text.find('\\') != std::string_view::npos) return refuse("holds a backslash; segments are separated by \"/\"");
    std::vector<std::string> segments;
    for (std::string_view segment : SplitSegments(text)) {
        if (segment == "..") return refuse("climbs out of files/ with a \"..\" segment");
        if (segment.empty() || segment == ".") return refuse("has an empty or \".\" segment");
        if (segment != ANY_SEGMENTS && segment.find(ANY_SEGMENTS) != std::string_view::npos) {
            return refuse("runs \"**\" together with other characters; \"**\" must be a whole segment");
        }
        segments.emplace_back(segment);
    }
    return Glob(std::string(text), std::move(segments));
}

bool Glob::Matches(std::string_view path) const {
    std::vector<std::string_view> names = SplitSegments(path);
    // reachable[j]: the pattern segments seen so far can consume exactly the first j
    // names. One pass per pattern segment keeps "**/**/x" from backtracking.
    std::vector<char> reachable(names.size() + 1, 0);
    reachable[0] = 1;
    for (const std::string& segment : m_segments) {
        std::vector<char> next(names.size() + 1, 0);
        for (std::size_t j = 0; j <= names.size(); ++j) {
            if (!reachable[j]) continue;
            if (segment == ANY_SEGMENTS) {
                // "**" may take none or any number of the names left, so every prefix from j on
                // becomes reachable. A later j would only mark the same entries, hence the break.
                for (std::size_t k = j; k <= names.size(); ++k) next[k] = 1;
                break;
            }
            if (j < names.size() && SegmentMatches(segment, names[j])) next[j + 1] = 1;
        }
        reachable = std::move(next);
    }
    // The whole path has to be consumed: "ui" does not match "ui/a.ab".
    return reachable[names.size()] != 0;
}

}  // namespace moon::tools
