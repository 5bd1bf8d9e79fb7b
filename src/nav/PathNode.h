#pragma once
// The search record of one cell, kept between searches of one grid: only the status is
// reset before a search; every other field is written before it is read. The parent is
// the index of the parent's cell (the start is its own parent). The status counts only
// when `_search` names the current search, so resetting every status is one increment.

#include <cstdint>

#include "nav/MapCell.h"

namespace moon {

enum class PathNodeStatus : std::uint8_t { none = 0, open = 1, closed = 2 };

struct PathNode {
    float _f = 0;  // total: _g + _h
    float _g = 0;  // cost so far
    float _h = 0;  // estimate to the target
    MapCell _pos;
    std::int32_t _parent = 0;
    PathNodeStatus _status = PathNodeStatus::none;
    std::uint32_t _search = 0;
};

}  // namespace moon
