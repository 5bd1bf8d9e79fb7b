#include "nav/AStar.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/Log.h"
#include "engine/Asset.h"
#include "engine/Resources.h"

namespace moon {

namespace {

constexpr float STRAIGHT_STEP = 1.0f;
constexpr float DIAGONAL_STEP = 1.414f;
// Automatic movement avoids blue cells: crossing one costs this much more, except near
// the target, where a detour would look odd.
constexpr float BLUE_PENALTY = 10.0f;
constexpr int BLUE_FREE_DISTANCE = 4;

// The search's estimate from (x, y) to the target: the Manhattan distance, in 64 bits,
// where no pair of 32-bit coordinates can overflow it.
float Estimate(std::int64_t x, std::int64_t y, const MapCell& target) {
    return static_cast<float>(std::abs(target._x - x) + std::abs(target._y - y));
}

// Four lanes of floats or integers: the search judges a cell's neighbours four at a time.
using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = std::int32_t __attribute__((vector_size(16)));

// Lane by lane, the same as std::sqrt (both round correctly); with errno off for this
// file, one instruction.
Floats4 Sqrt(Floats4 v) { return Floats4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])}; }

// The marks and costs of the four records at `offsets` from `base`, as lanes.
struct RecordLanes {
    Ints4 marks;
    Floats4 costs;
};
RecordLanes Gather(const PathNode* base, const std::int32_t* offsets) {
    const PathNode& a = base[offsets[0]];
    const PathNode& b = base[offsets[1]];
    const PathNode& c = base[offsets[2]];
    const PathNode& d = base[offsets[3]];
    auto mark = [](const PathNode& node) { return static_cast<std::int32_t>(node._mark); };
    return {Ints4{mark(a), mark(b), mark(c), mark(d)}, Floats4{a._g, b._g, c._g, d._g}};
}

// Bit i set where lane i of a comparison holds.
std::uint32_t Bits(Ints4 holds) {
    const Ints4 bits = holds & Ints4{1, 2, 4, 8};
    return static_cast<std::uint32_t>(bits[0] | bits[1] | bits[2] | bits[3]);
}

std::optional<std::int32_t> ParseInt(std::string_view text) {
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

void AStar::Load(std::string_view path, std::int32_t mapId) {
    auto resource = Resources::Load(path);
    if (BlockLoadedCb(resource.get(), mapId)) _resPath = std::string(path);
}

bool AStar::BlockLoadedCb(const Asset* obj, std::int32_t mapId) {
    const auto* text = dynamic_cast<const TextAsset*>(obj);
    if (!text) {
        Log::Error("找不到阻挡资源!");
        return false;
    }
    return LoadBlockText(text->text(), mapId);
}

bool AStar::LoadBlockText(std::string_view text, std::int32_t mapId) {
    auto first = text.find(',');
    auto second = first == std::string_view::npos ? first : text.find(',', first + 1);
    if (second == std::string_view::npos) {
        Log::Error("block data is not \"width,height,cells\"");
        return false;
    }
    auto width = ParseInt(text.substr(0, first));
    auto height = ParseInt(text.substr(first + 1, second - first - 1));
    if (!width || !height) {
        Log::Error("block data is not \"width,height,cells\": the size is not two integers");
        return false;
    }
    std::string_view data = text.substr(second + 1);
    // A file saved by a text editor ends in a line break; it is never a cell.
    while (!data.empty() && (data.back() == '\n' || data.back() == '\r')) data.remove_suffix(1);
    if (*width < 0 || *height < 0 || std::int64_t{*width} * *height != static_cast<std::int64_t>(data.size())) {
        Log::Error(FormatText("阻挡宽高和数据数不匹配! width:{0} height:{1} length: {2}", *width, *height,
                              static_cast<std::int64_t>(data.size())));
        return false;
    }
    _width = *width;
    _height = *height;
    CellLen = _width * _height;
    _cells.resize(static_cast<std::size_t>(CellLen));
    for (std::int32_t i = 0; i < CellLen; ++i) {
        MapCell& cell = _cells[static_cast<std::size_t>(i)];
        cell._x = i % _width;
        cell._y = i / _width;
        cell.blockType = static_cast<unsigned char>(data[static_cast<std::size_t>(i)]) & 0x0F;
    }
    m_flags.Assign(_cells, _width, _height);
    _mapId = mapId;
    return true;
}

bool AStar::IsBlock(std::int32_t blockType, SeekStatus seekStatus) {
    switch (seekStatus) {
    case SeekStatus::run:
        return blockType == static_cast<std::int32_t>(BlockType::red) || blockType < 0 ||
               blockType >= static_cast<std::int32_t>(BlockType::max);
    case SeekStatus::auto_run:
        return blockType == static_cast<std::int32_t>(BlockType::red) ||
               blockType == static_cast<std::int32_t>(BlockType::blue) || blockType < 0 ||
               blockType >= static_cast<std::int32_t>(BlockType::max);
    }
    return true;
}

bool AStar::IsBlock(const MapCell& cell, SeekStatus seekStatus) { return IsBlock(cell.blockType, seekStatus); }

bool AStar::IsBlock(std::int32_t x1, std::int32_t y1, SeekStatus seekStatus) const {
    const std::uint8_t flag = CellFlags::BlockedFlag(seekStatus);
    return flag == 0 || m_flags.Blocked(x1, y1, flag);
}

bool AStar::IsBlock(const Vector3& pos, SeekStatus seekStatus) const {
    MapCell cell = CellOf(pos);
    return IsBlock(cell._x, cell._y, seekStatus);
}

MapCell AStar::CellOf(const Vector3& pos) { return MapCell(pos.x * _scale, pos.z * _scale); }

bool AStar::IsThrough(const MapCell& start, const MapCell& end, SeekStatus seekStatus) const {
    const std::uint8_t flag = CellFlags::BlockedFlag(seekStatus);
    return flag != 0 && m_flags.LineFree(start, end, flag);
}

std::int32_t AStar::GetIdx(const Vector3& startPos, std::int32_t& x, std::int32_t& z) const {
    MapCell cell = CellOf(startPos);
    x = std::max(0, std::min(cell._x, _width - 1));
    z = std::max(0, std::min(cell._y, _height - 1));
    return x + z * _width;
}

Vector3 AStar::GetVector3Pos(std::int32_t x, std::int32_t z) {
    return {static_cast<float>(x) / _scale + _offset, 0, static_cast<float>(z) / _scale + _offset};
}

std::array<Vector3, 4> AStar::GetVector3Positions(std::int32_t x, std::int32_t z, float height) {
    const float left = static_cast<float>(x) / _scale;
    const float near = static_cast<float>(z) / _scale;
    const float side = GetIdxWidth();
    return {Vector3{left, height, near}, Vector3{left + side, height, near}, Vector3{left + side, height, near + side},
            Vector3{left, height, near + side}};
}

void AStar::PrepareSearch() {
    const auto cells = static_cast<std::size_t>(CellLen);
    // A margin of records before and after the grid's, so the neighbours of any cell,
    // allowed or not, have records to read.
    const std::size_t records = cells + 2 * NodeMargin();
    if (nodeList.size() != records) nodeList.assign(records, PathNode{});
    // New marks reset every record at once; only when the numbers wrap do the records
    // need clearing, so an old mark cannot pass for one of the new search.
    m_search += 2;
    if (m_search == 0) {
        for (PathNode& node : nodeList) node._mark = 0;
        m_search = 2;
    }
    // The open list's storage (which may have grown in an earlier search) is kept as it
    // is: its stale slots never decide anything. Room for every cell queued at once.
    if (arr.heap.size() < 2 * cells + 4) arr.heap.resize(2 * cells + 4);
    if (arr.entries.size() < cells) arr.entries.resize(cells);
}

const std::vector<MapCell>* AStar::GetPath(const MapCell& start, const MapCell& end, SeekStatus) {
    _path.clear();
    if (start == end) return nullptr;
    // The search expands under the player's rule and shortcuts under automatic
    // movement's, whatever the caller steers with.
    if (IsThrough(start, end, SeekStatus::auto_run)) {
        _path.push_back(end);
        return &_path;
    }
    const std::int32_t startIdx = GetIdx(start);
    if (startIdx < 0 || startIdx >= CellLen) return nullptr;
    // Off the grid everything is blocked: no search reaches such a target (and its
    // index, wrapped, could name a cell on the grid).
    if (!Inside(end._x, end._y)) return nullptr;
    PrepareSearch();
    PathNode* nodes = nodeList.data() + NodeMargin();
    // The open list orders the nodes by their totals, g + h.
    PriorityQueueB open(arr);
    const std::uint32_t openMark = m_search;
    const std::uint32_t closedMark = m_search + 1;
    nodes[startIdx] = {0, startIdx, openMark, open.Push(startIdx, Estimate(start._x, start._y, end), -1),
                       PathNode::NO_LINE};

    // Step k's neighbour's record lies this far from the expanded cell's. Lane k % 4 of
    // group k / 4 stands for step k: the straight steps come first, then the diagonal.
    std::array<std::int32_t, DIR_NORMALS.size()> nodeSteps;
    for (std::size_t k = 0; k < DIR_NORMALS.size(); ++k) nodeSteps[k] = DIR_NORMALS[k]._x + DIR_NORMALS[k]._y * _width;
    constexpr Floats4 STRAIGHT_STEPS = {STRAIGHT_STEP, STRAIGHT_STEP, STRAIGHT_STEP, STRAIGHT_STEP};
    constexpr Floats4 DIAGONAL_STEPS = {DIAGONAL_STEP, DIAGONAL_STEP, DIAGONAL_STEP, DIAGONAL_STEP};
    constexpr Floats4 UNREACHED = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                                   std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    std::array<Ints4, 2> laneX;
    std::array<Ints4, 2> laneY;
    for (std::size_t k = 0; k < DIR_NORMALS.size(); ++k) {
        laneX[k / 4][k % 4] = DIR_NORMALS[k]._x;
        laneY[k / 4][k % 4] = DIR_NORMALS[k]._y;
    }
    const std::int32_t endIdx = GetIdx(end);
    const std::uint16_t* steps = m_flags.Steps();
    for (;;) {
        const std::int32_t idx = open.Pop();
        if (idx < 0) return nullptr;
        PathNode& c = nodes[idx];
        if (c._mark == closedMark) continue;
        if (idx == endIdx) {
            c._mark = closedMark;
            break;
        }
        const MapCell& here = _cells[static_cast<std::size_t>(idx)];
        const MapCell& parentCell = _cells[static_cast<std::size_t>(c._parent)];
        const float parentG = nodes[c._parent]._g;
        const std::uint32_t allowed = steps[idx];
        // First, for all eight neighbours at once and without a branch, the costs each
        // may get: from c's parent when the straight line is free, from c otherwise.
        // Only a neighbour one of them improves needs its line walked, and most need
        // nothing. No neighbour's judgement depends on another's update.
        std::array<Floats4, 2> olds;
        std::array<Floats4, 2> viaParents;
        std::array<Floats4, 2> viaSteps;
        std::uint32_t improvable = 0;
        for (std::size_t lanes = 0; lanes < 2; ++lanes) {
            const RecordLanes records = Gather(nodes + idx, nodeSteps.data() + 4 * lanes);
            const Ints4 touched = (records.marks == static_cast<std::int32_t>(openMark)) |
                                  (records.marks == static_cast<std::int32_t>(closedMark));
            olds[lanes] = touched ? records.costs : UNREACHED;
            const Ints4 px = (parentCell._x - here._x) - laneX[lanes];
            const Ints4 py = (parentCell._y - here._y) - laneY[lanes];
            viaParents[lanes] = parentG + Sqrt(__builtin_convertvector(px * px + py * py, Floats4));
            viaSteps[lanes] = c._g + (lanes == 0 ? STRAIGHT_STEPS : DIAGONAL_STEPS);
        }
        for (std::uint32_t blue = allowed >> 8; blue != 0; blue &= blue - 1) {
            const auto k = static_cast<std::size_t>(std::countr_zero(blue));
            if (Estimate(here._x + DIR_NORMALS[k]._x, here._y + DIR_NORMALS[k]._y, end) > BLUE_FREE_DISTANCE) {
                viaSteps[k / 4][k % 4] += BLUE_PENALTY;
            }
        }
        for (std::size_t lanes = 0; lanes < 2; ++lanes) {
            improvable |= Bits((olds[lanes] > viaParents[lanes]) | (olds[lanes] > viaSteps[lanes])) << (4 * lanes);
        }
        // Then the lines, in DIR_NORMALS order, the order the search expands in.
        for (std::uint32_t left = improvable & allowed; left != 0; left &= left - 1) {
            const auto k = static_cast<std::size_t>(std::countr_zero(left));
            const MapCell next(here._x + DIR_NORMALS[k]._x, here._y + DIR_NORMALS[k]._y);
            const std::int32_t nIdx = idx + nodeSteps[k];
            PathNode& n = nodes[nIdx];
            const bool touched = Touched(n);
            // Cells with one parent test lines to the same neighbours; each line is walked
            // once.
            bool inSight;
            if (touched && (n._sightFrom == c._parent || n._sightFrom == ~c._parent)) {
                inSight = n._sightFrom == c._parent;
            } else {
                inSight = m_flags.LineFree(parentCell, next, CellFlags::AUTO_RUN_BLOCKED);
                n._sightFrom = inSight ? c._parent : ~c._parent;
            }
            const float candidate = inSight ? viaParents[k / 4][k % 4] : viaSteps[k / 4][k % 4];
            if (!(olds[k / 4][k % 4] > candidate)) continue;
            const float total = Estimate(next._x, next._y, end) + candidate;
            // The cell's older entries take its new total where they lie.
            n._entry = open.Push(nIdx, total, touched ? open.Rekey(n._entry, total) : -1);
            n._g = candidate;
            n._parent = inSight ? c._parent : idx;
            n._mark = openMark;
        }
        c._mark = closedMark;
    }
    // Costs rise strictly along every parent chain, so the walk back reaches the start.
    // A waypoint is the grid's cell, type and all, unless it was queued again after its
    // expansion and not taken since, which gives it its bare coordinates.
    for (std::int32_t i = endIdx; nodes[i]._parent != i; i = nodes[i]._parent) {
        const MapCell& cell = _cells[static_cast<std::size_t>(i)];
        _path.push_back(Open(nodes[i]) ? MapCell(cell._x, cell._y) : cell);
    }
    std::reverse(_path.begin(), _path.end());
    return &_path;
}

std::optional<std::vector<AStar::CellXY>> AStar::GetPath(const Vector3& startPos, const Vector3& endPos,
                                                         SeekStatus seekStatus) {
    std::int32_t sx = 0, sz = 0, ex = 0, ez = 0;
    const std::int32_t startIdx = GetIdx(startPos, sx, sz);
    const std::int32_t endIdx = GetIdx(endPos, ex, ez);
    if (startIdx < 0 || startIdx >= CellLen || endIdx < 0 || endIdx >= CellLen) return std::nullopt;
    const std::vector<MapCell>* path = GetPath(MapCell(sx, sz), MapCell(ex, ez), seekStatus);
    if (!path) return std::nullopt;
    std::vector<CellXY> pairs;
    pairs.reserve(path->size());
    for (const MapCell& cell : *path) pairs.push_back({cell._x, cell._y});
    return pairs;
}

MapCell AStar::GetNearestDisBlockPos(const MapCell& pos, SeekStatus seekStatus) const {
    if (!IsBlock(pos, seekStatus)) return pos;
    const std::int32_t reach = std::max(_width, _height);
    for (std::int32_t i = 0; i < reach; ++i) {
        for (const MapCell& dir : DIR_NORMALS) {
            const MapCell cell = pos + dir * i;
            if (!IsBlock(cell._x, cell._y, seekStatus)) return _cells[static_cast<std::size_t>(GetIdx(cell))];
        }
    }
    return pos;
}

Vector3 AStar::GetNearestDisBlockPos(std::int32_t idx, SeekStatus seekStatus) const {
    if (idx < 0 || idx >= CellLen) {
        // Off the grid: the scripts get the position back rather than a read past the cells.
        const std::int32_t x = _width > 0 ? idx % _width : idx;
        const std::int32_t z = _width > 0 ? idx / _width : 0;
        return GetVector3Pos(x, z);
    }
    const MapCell cell = GetNearestDisBlockPos(_cells[static_cast<std::size_t>(idx)], seekStatus);
    return GetVector3Pos(cell._x, cell._y);
}

Vector3 AStar::GetNearestDisBlockPos(std::int32_t x, std::int32_t z, SeekStatus seekStatus) const {
    return GetNearestDisBlockPos(GetIdx(x, z), seekStatus);
}

Vector3 AStar::GetNearestDisBlockPos(const Vector3& pos, SeekStatus seekStatus) const {
    std::int32_t x = 0, z = 0;
    return GetNearestDisBlockPos(GetIdx(pos, x, z), seekStatus);
}

Vector3 AStar::GetRandomDisBlockPos() {
    std::uniform_int_distribution<std::int32_t> column(0, std::max(0, _width - 1));
    std::uniform_int_distribution<std::int32_t> row(0, std::max(0, _height - 1));
    const std::int32_t x = column(m_random);
    return GetVector3Pos(x, row(m_random));
}

AStar::CellXY AStar::GetJoystickPath(std::int32_t startX, std::int32_t startY, const MapCell& dir) const {
    MapCell pos(startX, startY);
    if (dir == MapCell(0, 0)) return {startX, startY};
    // Every push leaves the grid at last, and outside is blocked.
    for (MapCell next = pos + dir; !IsBlock(next._x, next._y, SeekStatus::run); next = next + dir) pos = next;
    return {pos._x, pos._y};
}

bool AStar::HasType(const Vector3& pos, BlockType type) const {
    const MapCell cell = CellOf(pos);
    return Inside(cell._x, cell._y) &&
           _cells[static_cast<std::size_t>(GetIdx(cell))].blockType == static_cast<std::int32_t>(type);
}

bool AStar::IsSafetyArea(const Vector3& pos) const { return HasType(pos, BlockType::green); }

bool AStar::IsHidingPlace(const Vector3& pos) const { return HasType(pos, BlockType::grep); }

}  // namespace moon
