#pragma once
// The literal pattern of the language tables said with std::regex, as the reference the
// hand-written one is held to. ECMAScript has no look-behind, so it is said differently:
// "the shortest run not ending in a backslash" is "nothing, or the shortest run whose
// last character is not a backslash" (the empty branch first, so it wins as the lazy run
// would), and "no Log. anywhere before the opening quote on its line" is "the match
// starts before the end of the line's first Log.". Slow; for tests.

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <string_view>

namespace moon::test {

// `script` with every match replaced by `replace(value, group1)`.
inline std::string ReplaceByRegex(std::string_view script,
                                  const std::function<std::string(std::string_view, std::string_view)>& replace) {
    static const std::regex literal(R"((["'])(|[^\n]*?[^\\\n])\1)");
    std::string out;
    std::size_t lineStart = 0;
    while (true) {
        std::size_t lineEnd = std::min(script.find('\n', lineStart), script.size());
        std::string line(script.substr(lineStart, lineEnd - lineStart));
        std::size_t log = line.find("Log.");
        std::size_t startLimit = log == std::string::npos ? line.size() : log + 4;
        std::size_t copied = 0;
        for (std::sregex_iterator it(line.begin(), line.end(), literal), end; it != end; ++it) {
            auto position = static_cast<std::size_t>(it->position());
            if (position >= startLimit) break;
            out.append(line, copied, position - copied).append(replace(it->str(), (*it)[2].str()));
            copied = position + static_cast<std::size_t>(it->length());
        }
        out.append(line, copied);
        if (lineEnd == script.size()) return out;
        out.append("\n");
        lineStart = lineEnd + 1;
    }
}

}  // namespace moon::test
