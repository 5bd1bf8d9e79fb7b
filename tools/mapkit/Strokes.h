#pragma once
// Brush strokes a designer writes for `mapkit paint`: one stroke per line, "worldX
// worldZ code" separated by spaces or tabs, the world position the brush is put at and
// the code it paints. '#' starts a comment running to the end of the line; blank lines
// are skipped. Pure functions, any thread.
//
//   # the east gate
//   12.5 3 1
//   13 3 1

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace moon::tools {

struct Stroke {
    float worldX = 0;
    float worldZ = 0;
    std::int32_t code = 0;
    int line = 0;  // where it stands in the file, for messages
};

// The strokes in order, or the first line that is not a stroke and why. A code must fit
// the block data's 4 bits (0 to 15).
[[nodiscard]] std::expected<std::vector<Stroke>, std::string> ParseStrokes(std::string_view text);

}  // namespace moon::tools
