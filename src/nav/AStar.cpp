#include "nav/AStar.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/Log.h"
#include "engine/Asset.h"
#include "engine/Resources.h"
#include "nav/PriorityQueueB.h"

namespace moon {

namespace {

constexpr float STRAIGHT_STEP = 1.0f;
constexpr float DIAGONAL_STEP = 1.414f;
// Automatic movement avoids blue cells: crossing one costs this much more, except near
// the target, where a detour would look odd.
constexpr float BLUE_PENALTY = 10.0f;
constexpr int BLUE_FREE_DISTANCE = 4;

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
    m_blockedRun.resize(_cells.size());
    m_blockedAutoRun.resize(_cells.size());
    for (std::size_t i = 0; i < _cells.size(); ++i) {
        m_blockedRun[i] = IsBlock(_cells[i].blockType, SeekStatus::run);
        m_blockedAutoRun[i] = IsBlock(_cells[i].blockType, SeekStatus::auto_run);
    }
    _mapId = mapId;
    return true;
}

const std::uint8_t* AStar::BlockedUnder(SeekStatus seekStatus) const {
    switch (seekStatus) {
    case SeekStatus::run: return m_blockedRun.data();
    case SeekStatus::auto_run: return m_blockedAutoRun.data();
    }
    return nullptr;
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
    const std::uint8_t* blocked = BlockedUnder(seekStatus);
    return !blocked || IsBlockAt(blocked, x1, y1);
}

bool AStar::IsBlock(const Vector3& pos, SeekStatus seekStatus) const {
    MapCell cell = CellOf(pos);
    return IsBlock(cell._x, cell._y, seekStatus);
}

MapCell AStar::CellOf(const Vector3& pos) { return MapCell(pos.x * _scale, pos.z * _scale); }

bool AStar::IsThrough(const MapCell& start, const MapCell& end, SeekStatus seekStatus) const {
    const std::uint8_t* blocked = BlockedUnder(seekStatus);
    return blocked && LineFree(blocked, start, end);
}

bool AStar::LineFree(const std::uint8_t* blocked, const MapCell& start, const MapCell& end) const {
    // In 64 bits: scripts may pass cells far apart, whose differences overflow 32.
    const std::int64_t dx = std::int64_t{end._x} - start._x;
    const std::int64_t dy = std::int64_t{end._y} - start._y;
    const std::int64_t sx = dx > 0 ? 1 : -1;
    const std::int64_t sy = dy > 0 ? 1 : -1;
    const std::int64_t adx = std::abs(dx);
    const std::int64_t ady = std::abs(dy);
    std::int64_t x = start._x;
    std::int64_t y = start._y;
    // Every step leaves the grid sooner or later, where cells are blocked, so the walk
    // ends even when it never meets the end (a cell to itself).
    if (ady < adx) {
        std::int64_t e = 2 * ady - adx;
        for (;;) {
            if (IsBlockAt(blocked, x, y)) return false;
            if (e >= 0) y += sy;
            x += sx;
            e += e < 0 ? 2 * ady : 2 * (ady - adx);
            if (x == end._x) return true;
        }
    }
    std::int64_t e = 2 * adx - ady;
    for (;;) {
        if (IsBlockAt(blocked, x, y)) return false;
        y += sy;
        if (e >= 0) x += sx;
        e += e < 0 ? 2 * adx : 2 * (adx - ady);
        if (y == end._y) return true;
    }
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
    if (nodeList.size() != cells) {
        nodeList.assign(cells, PathNode{});
        m_totals.assign(cells, 0);
    }
    // A new search number resets every status at once; only when the number wraps do
    // the records need clearing, so an old one cannot pass for the new search.
    if (++m_search == 0) {
        for (PathNode& node : nodeList) node._search = 0;
        m_search = 1;
    }
    // The open list never reads a slot it has not written, so its storage (which may
    // have grown past one slot per cell in an earlier search) is kept as it is.
    if (arr.size() < std::max<std::size_t>(cells, 1)) arr.resize(std::max<std::size_t>(cells, 1));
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
    PathNode* nodes = nodeList.data();
    // The open list compares the nodes' current totals, read from a dense copy of them:
    // its sifting touches four bytes per entry instead of a whole record.
    float* totals = m_totals.data();
    auto fLess = [totals](std::int32_t i, std::int32_t j) { return totals[i] < totals[j]; };
    PriorityQueueB open(arr, fLess);
    open.Push(startIdx);
    PathNode& first = nodes[startIdx];
    first._g = 0;
    // In 64 bits: the start is any cell whose index, wrapped, lies on the grid, and its
    // distance to the target may not fit 32. Every later estimate is from a cell next to
    // one on the grid, to a target on it.
    first._h = first._f =
        static_cast<float>(std::abs(std::int64_t{end._x} - start._x) + std::abs(std::int64_t{end._y} - start._y));
    totals[startIdx] = first._f;
    first._parent = startIdx;

    const std::int32_t endIdx = GetIdx(end);
    const std::uint8_t* runBlocked = m_blockedRun.data();
    const std::uint8_t* sightBlocked = m_blockedAutoRun.data();
    for (;;) {
        const std::int32_t idx = open.Pop();
        if (idx < 0) return nullptr;
        PathNode& c = nodes[idx];
        if (StatusOf(c) == PathNodeStatus::closed) continue;
        c._pos = _cells[static_cast<std::size_t>(idx)];
        if (idx == endIdx) {
            SetStatus(c, PathNodeStatus::closed);
            break;
        }
        const PathNode& p = nodes[c._parent];
        for (std::size_t k = 0; k < DIR_NORMALS.size(); ++k) {
            const MapCell& dir = DIR_NORMALS[k];
            const std::int32_t nx = c._pos._x + dir._x;
            const std::int32_t ny = c._pos._y + dir._y;
            if (IsBlockAt(runBlocked, nx, ny)) continue;
            // A diagonal step is judged by the two cells beyond the neighbour in the
            // step's directions.
            const bool diagonal = k >= 4;
            if (diagonal && (IsBlockAt(runBlocked, nx + dir._x, ny) || IsBlockAt(runBlocked, nx, ny + dir._y))) {
                continue;
            }
            const std::int32_t nIdx = GetIdx(nx, ny);
            PathNode& n = nodes[nIdx];
            const float h = static_cast<float>(std::abs(end._x - nx) + std::abs(end._y - ny));
            const float old = StatusOf(n) == PathNodeStatus::none ? std::numeric_limits<float>::max() : n._g;
            // The two costs n may get: from c's parent when the straight line is free,
            // from c otherwise. When neither beats what n has, the line need not be
            // walked at all, which spares most of the search's time.
            const std::int32_t px = p._pos._x - nx;
            const std::int32_t py = p._pos._y - ny;
            const float viaParent = p._g + std::sqrt(static_cast<float>(px * px + py * py));
            float viaStep = c._g + (diagonal ? DIAGONAL_STEP : STRAIGHT_STEP);
            if (_cells[static_cast<std::size_t>(nIdx)].blockType == static_cast<std::int32_t>(BlockType::blue) &&
                h > BLUE_FREE_DISTANCE) {
                viaStep += BLUE_PENALTY;
            }
            if (!(old > viaParent) && !(old > viaStep)) continue;
            const MapCell next(nx, ny);
            const bool inSight = LineFree(sightBlocked, p._pos, next);
            const float candidate = inSight ? viaParent : viaStep;
            if (!(old > candidate)) continue;
            n._parent = inSight ? c._parent : idx;
            n._pos = next;
            n._g = candidate;
            n._h = h;
            n._f = h + candidate;
            totals[nIdx] = n._f;
            open.Push(nIdx);
            SetStatus(n, PathNodeStatus::open);
        }
        SetStatus(c, PathNodeStatus::closed);
    }
    // Costs rise strictly along every parent chain, so the walk back reaches the start.
    for (std::int32_t i = endIdx; nodes[i]._parent != i; i = nodes[i]._parent) _path.push_back(nodes[i]._pos);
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
