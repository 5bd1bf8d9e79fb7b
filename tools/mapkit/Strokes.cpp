/*
 * Turns the text of a stroke file into a list of strokes, one line at a time. Each line loses its
 * comment, is split by Words, and has its three words converted by Number. The first bad line ends
 * the parse with its number and reason, so a caller gets either all strokes or none.
 */
#include "mapkit/Strokes.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "common/FormatText.h"
#include "mapkit/MapFiles.h"

namespace moon::tools {

namespace {

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The whole word must be used up: "12x" fails although it starts with a number. from_chars also
// refuses a leading "+".
template <class T>
std::optional<T> Number(std::string_view word) {
    T value{};
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

}  // namespace

std::expected<std::vector<Stroke>, std::string> ParseStrokes(std::string_view text) {
    std::vector<Stroke> strokes;
    int number = 0;
    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so messages match the line numbers
        // of the file.
        ++number;
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        auto words = Words(line);
        if (words.empty()) continue;
        if (words.size() != 3) {
            return std::unexpected(FormatText("line {0}: a stroke is \"worldX worldZ code\", not \"{1}\"", number,
                                              std::string(line)));
        }
        auto x = Number<float>(words[0]), z = Number<float>(words[1]);
        // from_chars reads "inf" and "nan" as floats, so parsing alone does not ensure a usable
        // position.
        if (!x || !z || !std::isfinite(*x) || !std::isfinite(*z)) {
            return std::unexpected(FormatText("line {0}: the position {1} {2} is not two numbers", number,
                                              std::string(words[0]), std::string(words[1])));
        }
        auto code = Number<std::int32_t>(words[2]);
        if (!code || *code < 0 || *code > MAX_BLOCK_CODE) {
            return std::unexpected(FormatText("line {0}: the code {1} is not a whole number from 0 to {2}", number,
                                              std::string(words[2]), MAX_BLOCK_CODE));
        }
        strokes.push_back({*x, *z, *code, number});
    }
    return strokes;
}

}  // namespace moon::tools
