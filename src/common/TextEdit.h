#pragma once
// Small text edits the framework makes on paths and addresses: every occurrence of a
// text replaced, ASCII letters lowered (paths from content are compared culture-
// invariantly). Pure functions, safe from any thread.

#include <string>
#include <string_view>

namespace moon {

// `text` with every occurrence of `from` replaced by `to`, left to right; an empty
// `from` changes nothing.
[[nodiscard]] inline std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    std::size_t start = 0;
    for (auto at = text.find(from); !from.empty() && at != std::string_view::npos; at = text.find(from, start)) {
        result.append(text.substr(start, at - start)).append(to);
        start = at + from.size();
    }
    result.append(text.substr(start));
    return result;
}

[[nodiscard]] inline std::string ToLowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace moon
