#pragma once
// The two patterns the language tables match script texts with, written out by hand
// because the first needs a look-behind of unbounded length, which the regular-expression
// engines at hand lack, and because scripts are megabytes long and this runs before
// each one loads. Texts are UTF-8; stateless, any thread.

#include <cstddef>
#include <string_view>
#include <vector>

namespace moon {

// The quoted string literals of a script, exactly as the pattern PATTERN finds them: an
// opening quote, double or single; then the shortest run of characters after which the
// same quote follows, not preceded by a backslash; then that quote. No match spans a
// line, and none starts after "Log." on its line, so texts inside logging calls are left
// alone. The pattern knows nothing of Lua: a quote inside a comment opens a literal, and
// a literal ending in an escaped backslash ("\\") runs on to the next quote.
class QuotedLiteralPattern {
public:
    static constexpr std::string_view PATTERN = R"((?<!Log\..*)(?<quotation>["'])(.*?(?<!\\))\k<quotation>)";

    // Views into the text searched.
    struct Match {
        std::string_view value;   // the whole literal, its quotes included
        std::string_view group1;  // the text between the quotes
    };

    // Every match in the text, left to right without overlaps.
    [[nodiscard]] std::vector<Match> Matches(std::string_view text) const;
};

// One Chinese character: a code point from U+4E00 to U+9FA5, as PATTERN says.
class HanPattern {
public:
    static constexpr std::string_view PATTERN = "[一-龥]";

    [[nodiscard]] bool IsMatch(std::string_view text) const;
};

}  // namespace moon
