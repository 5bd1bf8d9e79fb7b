/*
 * Wraps the shared AStar instance for the commands and handles the text forms of cells.
 * LoadSearchGrid must come before FindPath, which checks both ends against the grid loaded last.
 * PolylineLength then measures the answer.
 */
#include "mapkit/PathSearch.h"

#include <charconv>
#include <cmath>

#include "common/FormatText.h"
#include "nav/AStar.h"

namespace moon::tools {

bool LoadSearchGrid(std::string_view blockData, std::int32_t mapId) {
    return AStar::Instance().LoadBlockText(blockData, mapId);
}

std::expected<std::optional<std::vector<MapCell>>, std::string> FindPath(const MapCell& start, const MapCell& goal,
                                                                          SeekStatus seekStatus) {
    AStar& astar = AStar::Instance();
    for (const MapCell* cell : {&start, &goal}) {
        // Cells count from 0, so in a 10 x 10 map 9,9 is the last one inside and 10,0 is refused.
        if (cell->_x < 0 || cell->_y < 0 || cell->_x >= astar.Width() || cell->_y >= astar.Height()) {
            return std::unexpected(FormatText("{0} {1} lies outside the {2} x {3} map",
                                              cell == &start ? "the start" : "the goal", CellText(*cell),
                                              astar.Width(), astar.Height()));
        }
    }
    // A null pointer means no path, which is an answer and not an error: it becomes an empty
    // optional inside a successful result. Waypoints are copied out, so the caller's list does not
    // hang on the singleton.
    const std::vector<MapCell>* waypoints = astar.GetPath(start, goal, seekStatus);
    if (!waypoints) return std::optional<std::vector<MapCell>>{};
    return std::optional<std::vector<MapCell>>{*waypoints};
}

// From 0,0 through 3,4 and 3,6 the length is 5 + 2 = 7. No waypoints give 0.
double PolylineLength(const MapCell& start, const std::vector<MapCell>& waypoints) {
    double length = 0;
    MapCell from = start;
    for (const MapCell& to : waypoints) {
        length += std::hypot(static_cast<double>(to._x - from._x), static_cast<double>(to._y - from._y));
        from = to;
    }
    return length;
}

std::string CellText(const MapCell& cell) { return FormatText("{0},{1}", cell._x, cell._y); }

std::optional<std::vector<std::int32_t>> ParseIntegers(std::string_view text, std::size_t count) {
    std::vector<std::int32_t> values;
    while (values.size() < count) {
        auto comma = text.find(',');
        std::string_view word = text.substr(0, comma);
        std::int32_t value = 0;
        auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
        // The number must fill the whole word: "3x", " 3", an empty word and a value too big for
        // 32 bits are all refused.
        if (word.empty() || ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
        values.push_back(value);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
        // A comma followed the last number wanted, so with a count of 2 both "1,2,3" and "1,2,"
        // end here.
        if (values.size() == count) return std::nullopt;  // more than asked for
    }
    // Reached with too few numbers when the text ran out of commas early, as "1,2" does for a
    // count of 4.
    if (values.size() != count) return std::nullopt;
    return values;
}

}  // namespace moon::tools
