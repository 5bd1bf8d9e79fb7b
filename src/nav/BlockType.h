#pragma once
// What a cell of a block map is, and how a character moves over the map. The block
// data stores a cell's type in 4 bits; every value from max upward (and any negative
// one) is blocked. The numbers are the data's and the scripts'; they never change.

#include <cstdint>

namespace moon {

enum class BlockType : std::int32_t {
    white = 0,  // free
    red = 1,    // wall
    blue = 2,   // free to the player, avoided by automatic movement, costly in searches
    green = 3,  // free, a safety area
    grep = 4,   // free, a hiding place
    max = 5,
};

// Who steers: the player (run) or automatic movement (auto_run). Under any other value
// every cell counts as blocked.
enum class SeekStatus : std::int32_t {
    run = 0,
    auto_run = 1,
};

}  // namespace moon
