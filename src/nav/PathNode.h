#pragma once
// The search record of one cell, kept between searches of one grid and small, since the
// search reads the records of a cell's eight neighbours for every cell it expands. Each
// search has its own pair of marks: a record whose `_mark` is neither is untouched by
// the current search, so starting a search resets every record at once; every other
// field is written before it is read. The parent is the index of the parent's cell (the
// start is its own parent).

#include <cstdint>
#include <limits>

namespace moon {

struct PathNode {
    // A `_sightFrom` that names no cell: no line to this one has been walked.
    static constexpr std::int32_t NO_LINE = std::numeric_limits<std::int32_t>::min();

    float _g = 0;  // cost so far
    std::int32_t _parent = 0;
    std::uint32_t _mark = 0;    // the search's open or closed mark, or neither
    std::int32_t _entry = 0;    // the cell's latest entry in the open list
    // The last cell whose straight line to this one was walked: its index when the line
    // was free, the index's complement when it was not.
    std::int32_t _sightFrom = 0;
};

}  // namespace moon
