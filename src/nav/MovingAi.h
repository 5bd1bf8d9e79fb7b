#pragma once
// The MovingAI benchmark formats, which map designers and benchmarks trade grids in:
// a ".map" ("type octile", "height H", "width W", "map", then H rows of W characters,
// '.' and 'G' passable, everything else blocked) and a ".scen" ("version 1", then one
// tab-separated line per scenario: bucket, map, width, height, start x, start y, goal x,
// goal y, optimal length). x is the column and y the row, both from 0 at the top left,
// the same order block data keeps. Pure functions, any thread.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace moon {

struct MovingAiScenario {
    int bucket = 0;
    std::string map;
    int width = 0;
    int height = 0;
    std::int32_t startX = 0;
    std::int32_t startY = 0;
    std::int32_t goalX = 0;
    std::int32_t goalY = 0;
    double optimal = 0;
};

// Block data ("W,H,cells"): '0' for a passable cell, '1' for a blocked one; the reason
// when the header, the row count or a row's length is wrong.
[[nodiscard]] std::expected<std::string, std::string> BlockDataFromMovingAi(std::string_view map);
// A ".map" of block data: cells free under the player's rule become '.', the rest '@';
// the reason when the text is not block data.
[[nodiscard]] std::expected<std::string, std::string> MovingAiFromBlockData(std::string_view blockData);
[[nodiscard]] std::expected<std::vector<MovingAiScenario>, std::string> ParseScenarios(std::string_view scen);

}  // namespace moon
