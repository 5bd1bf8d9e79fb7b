#pragma once
// Path questions mapkit asks of the game's own search (AStar::Instance): the grid is
// loaded from block data, the search answers waypoints after the start, and the tool
// measures the polyline they make. Main thread (the search's records are the singleton's).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nav/BlockType.h"
#include "nav/MapCell.h"

namespace moon::tools {

// Loads block data into the search as map `mapId`; false when it is not block data.
[[nodiscard]] bool LoadSearchGrid(std::string_view blockData, std::int32_t mapId);

// The waypoints after `start` up to `goal`, or nothing when the search finds no path
// (also when start is goal). The reason when either cell lies outside the loaded grid.
[[nodiscard]] std::expected<std::optional<std::vector<MapCell>>, std::string> FindPath(const MapCell& start,
                                                                                        const MapCell& goal,
                                                                                        SeekStatus seekStatus);

// The Euclidean length, in cells, of the polyline from `start` through `waypoints`.
[[nodiscard]] double PolylineLength(const MapCell& start, const std::vector<MapCell>& waypoints);

// "x,y" as the commands print a cell.
[[nodiscard]] std::string CellText(const MapCell& cell);
// Whole numbers separated by commas, exactly `count` of them ("3,4,10,12"); nothing otherwise.
[[nodiscard]] std::optional<std::vector<std::int32_t>> ParseIntegers(std::string_view text, std::size_t count);

}  // namespace moon::tools
