/*
 * Turns MovingAI grids into block data and back, and reads scenario lists. The parsers share
 * NextLine, which cuts one line at a time off the front of a string_view. Input that breaks the
 * format ends the call with a reason, and no partial result is returned. The way back loads an
 * AStar of its own and asks it which cells are blocked.
 */
#include "nav/MovingAi.h"

#include <charconv>
#include <optional>

#include "common/FormatText.h"
#include "nav/AStar.h"

namespace moon {

namespace {

// The next line without its line break; false at the end of the text.
bool NextLine(std::string_view& text, std::string_view& line) {
    // A final line without a break still counts, and a break at the very end adds no empty line:
    // "a\nb" and "a\nb\n" both give two lines. On false, `line` keeps its old value.
    if (text.empty()) return false;
    auto end = text.find('\n');
    line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

template <class T>
std::optional<T> ParseNumber(std::string_view text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "49 " leaves a rest and "+49" does not start one, so both
    // are refused, as is a value outside T's range.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "height 49" → 49 when the line starts with `key` and a space.
std::optional<int> HeaderValue(std::string_view line, std::string_view key) {
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ' ') return std::nullopt;
    return ParseNumber<int>(line.substr(key.size() + 1));
}

bool Passable(char c) { return c == '.' || c == 'G'; }

// Empty fields are kept, so there is one field more than there are tabs.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        auto tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

}  // namespace

std::expected<std::string, std::string> BlockDataFromMovingAi(std::string_view map) {
    std::string_view line;
    std::optional<int> height;
    std::optional<int> width;
    if (!NextLine(map, line) || !line.starts_with("type ")) return std::unexpected("no \"type\" line");
    while (NextLine(map, line) && line != "map") {
        // A value that is no integer, as in "height x", matches neither branch and is reported as
        // an unknown header. A repeated header replaces the earlier one.
        if (auto h = HeaderValue(line, "height")) height = h;
        else if (auto w = HeaderValue(line, "width")) width = w;
        else return std::unexpected(FormatText("unknown header line \"{0}\"", std::string(line)));
    }
    // If the text ended early, `line` still holds the last line read, so this test catches it.
    if (line != "map") return std::unexpected("no \"map\" line");
    if (!height || !width || *height <= 0 || *width <= 0) return std::unexpected("no positive height and width");
    std::string cells;
    cells.reserve(static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height));
    for (int y = 0; y < *height; ++y) {
        if (!NextLine(map, line)) return std::unexpected(FormatText("{0} rows instead of {1}", y, *height));
        if (line.size() != static_cast<std::size_t>(*width)) {
            return std::unexpected(FormatText("row {0} has {1} cells instead of {2}", y, line.size(), *width));
        }
        for (char c : line) cells += Passable(c) ? '0' : '1';
    }
    while (NextLine(map, line)) {
        if (!line.empty()) return std::unexpected(FormatText("more than {0} rows", *height));
    }
    // Rows are joined without a separator, so cell (x, y) is at y * width + x: rows ".@." and
    // "..G" give "3,2,010000".
    return FormatText("{0},{1},", *width, *height) + cells;
}

std::expected<std::string, std::string> MovingAiFromBlockData(std::string_view blockData) {
    AStar grid;
    if (!grid.LoadBlockText(blockData, 0)) return std::unexpected("not block data (width,height,cells)");
    std::string map = FormatText("type octile\nheight {0}\nwidth {1}\nmap\n", grid.Height(), grid.Width());
    for (std::int32_t y = 0; y < grid.Height(); ++y) {
        for (std::int32_t x = 0; x < grid.Width(); ++x) map += grid.IsBlock(x, y, SeekStatus::run) ? '@' : '.';
        map += '\n';
    }
    return map;
}

std::expected<std::vector<MovingAiScenario>, std::string> ParseScenarios(std::string_view scen) {
    std::string_view line;
    if (!NextLine(scen, line) || !line.starts_with("version")) return std::unexpected("no \"version\" line");
    std::vector<MovingAiScenario> scenarios;
    // Starts at 2 because the version line was 1; blank lines are skipped but still counted.
    for (int number = 2; NextLine(scen, line); ++number) {
        if (line.empty()) continue;
        auto fields = SplitTabs(line);
        // Each number is parsed only if the one before it was, so `optimal` being set proves that
        // all nine fields exist and the eight numeric ones are readable. One bad line refuses the
        // whole list.
        auto bucket = fields.size() == 9 ? ParseNumber<int>(fields[0]) : std::nullopt;
        auto width = bucket ? ParseNumber<int>(fields[2]) : std::nullopt;
        auto height = width ? ParseNumber<int>(fields[3]) : std::nullopt;
        auto sx = height ? ParseNumber<std::int32_t>(fields[4]) : std::nullopt;
        auto sy = sx ? ParseNumber<std::int32_t>(fields[5]) : std::nullopt;
        auto gx = sy ? ParseNumber<std::int32_t>(fields[6]) : std::nullopt;
        auto gy = gx ? ParseNumber<std::int32_t>(fields[7]) : std::nullopt;
        auto optimal = gy ? ParseNumber<double>(fields[8]) : std::nullopt;
        if (!optimal) return std::unexpected(FormatText("line {0} is not a scenario", number));
        scenarios.push_back({*bucket, std::string(fields[1]), *width, *height, *sx, *sy, *gx, *gy, *optimal});
    }
    return scenarios;
}

}  // namespace moon
