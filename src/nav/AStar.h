#pragma once
// The block map of the current game map and the questions the scripts ask about it:
// is a position blocked, is a straight line free, the path from here to there, the
// nearest free cell, how far a joystick push goes, safety areas and hiding places.
//
// The grid lies in the x-z plane with its corner at the world origin; a cell is 0.5
// world units square, so world (x, z) is cell (trunc(2x), trunc(2z)) and cell (x, y)
// is centred on (0.5x + 0.25, 0, 0.5y + 0.25). Block data is text of three
// comma-separated fields, "W,H,cells": W x H characters row after row, the low 4 bits
// of each one the cell's BlockType. A failed load is logged and keeps the old grid.
//
// Paths come from an A* search over the 8-neighbour grid with a line-of-sight
// shortcut (a node takes its grandparent as parent when the straight line between
// them is free), so they are short lists of waypoints. The search keeps one record per
// cell and the open list's storage between searches of a grid of one size: after the
// first search on a grid, searches allocate nothing. One per program; main thread.
//
//   AStar& astar = AStar::Instance();
//   astar.Load("maps/town", 1001);
//   if (auto path = astar.GetPath(from, to, SeekStatus::auto_run)) walk(*path);

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/Singleton.h"
#include "engine/MathTypes.h"
#include "nav/BlockType.h"
#include "nav/CellFlags.h"
#include "nav/MapCell.h"
#include "nav/PathNode.h"
#include "nav/PriorityQueueB.h"

namespace moon {

class Asset;

class AStar : public Singleton<AStar> {
public:
    static constexpr float _scale = 2.0f;    // cells per world unit
    static constexpr float _offset = 0.25f;  // from a cell's corner to its centre
    // Neighbour offsets, the four straight ones first; the search expands in this order.
    static constexpr std::array<MapCell, 8> DIR_NORMALS = {
        MapCell(0, 1), MapCell(0, -1), MapCell(-1, 0), MapCell(1, 0),
        MapCell(-1, 1), MapCell(1, 1), MapCell(-1, -1), MapCell(1, -1)};

    // An (x, y) cell pair as the world-position overloads answer them.
    using CellXY = std::array<std::int32_t, 2>;

    [[nodiscard]] std::int32_t Width() const { return _width; }
    [[nodiscard]] std::int32_t Height() const { return _height; }
    [[nodiscard]] const std::string& ResPath() const { return _resPath; }
    [[nodiscard]] std::int32_t MapId() const { return _mapId; }
    [[nodiscard]] const std::vector<MapCell>& Cells() const { return _cells; }
    std::int32_t CellLen = 0;

    // Loads the built-in text resource at `path` (engine Resources) as block data.
    void Load(std::string_view path, std::int32_t mapId);
    // Parses block data into the grid; a missing or non-text resource, or a cell count
    // other than W x H, is logged as an error and leaves the grid as it was.
    bool BlockLoadedCb(const Asset* obj, std::int32_t mapId);
    // The same from the text itself; whether it was taken.
    bool LoadBlockText(std::string_view text, std::int32_t mapId);

    // Outside the grid is blocked.
    [[nodiscard]] bool IsBlock(const Vector3& pos, SeekStatus seekStatus) const;
    // The rule applied to the cell's own type.
    [[nodiscard]] static bool IsBlock(const MapCell& cell, SeekStatus seekStatus);
    // Outside the grid is blocked; coordinates never wrap into the next row.
    [[nodiscard]] bool IsBlock(std::int32_t x1, std::int32_t y1, SeekStatus seekStatus) const;
    // The walkability rule: run refuses red and 5 upward (negatives too), auto_run also
    // blue; any other seek value refuses everything.
    [[nodiscard]] static bool IsBlock(std::int32_t blockType, SeekStatus seekStatus);

    // Whether the straight (Bresenham) line from start towards end is free: the start
    // cell is tested, the end cell is not; a line from a cell to itself never is.
    [[nodiscard]] bool IsThrough(const MapCell& start, const MapCell& end, SeekStatus seekStatus) const;

    // The position's cell clamped into the grid, as an index and its two coordinates.
    std::int32_t GetIdx(const Vector3& startPos, std::int32_t& x, std::int32_t& z) const;
    // x + y * width, unchecked (wrapping like 32-bit integers for cells far off the grid).
    [[nodiscard]] std::int32_t GetIdx(const MapCell& pos) const { return GetIdx(pos._x, pos._y); }
    [[nodiscard]] std::int32_t GetIdx(std::int32_t x, std::int32_t z) const {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) +
                                         static_cast<std::uint32_t>(z) * static_cast<std::uint32_t>(_width));
    }

    [[nodiscard]] static Vector3 GetVector3Pos(std::int32_t x, std::int32_t z);
    // The cell's four corners at `height`, counter-clockwise from (0.5x, h, 0.5z).
    [[nodiscard]] static std::array<Vector3, 4> GetVector3Positions(std::int32_t x, std::int32_t z, float height);
    [[nodiscard]] static float GetIdxWidth() { return 1.0f / _scale; }

    // The waypoints after the start up to the end, as cells; nothing without a grid,
    // when start is end, or without a path. The list is reused by the next search.
    [[nodiscard]] const std::vector<MapCell>* GetPath(const MapCell& start, const MapCell& end,
                                                      SeekStatus seekStatus);
    // The same between world positions (their cells clamped into the grid), as (x, y).
    [[nodiscard]] std::optional<std::vector<CellXY>> GetPath(const Vector3& startPos, const Vector3& endPos,
                                                             SeekStatus seekStatus);

    // The nearest free cell along the eight rays from a cell (the cell itself when it
    // is free, or when no ray meets a free one).
    [[nodiscard]] MapCell GetNearestDisBlockPos(const MapCell& pos, SeekStatus seekStatus) const;
    // The same as the world centre of that cell, from a position, an index or x, z
    // (callers pass a cell inside the grid).
    [[nodiscard]] Vector3 GetNearestDisBlockPos(const Vector3& pos, SeekStatus seekStatus) const;
    [[nodiscard]] Vector3 GetNearestDisBlockPos(std::int32_t idx, SeekStatus seekStatus) const;
    [[nodiscard]] Vector3 GetNearestDisBlockPos(std::int32_t x, std::int32_t z, SeekStatus seekStatus) const;

    // The centre of a uniformly random cell of the grid, blocked or not.
    [[nodiscard]] Vector3 GetRandomDisBlockPos();
    void SeedRandom(std::uint32_t seed) { m_random.seed(seed); }

    // The last cell a straight push by `dir` reaches while the next cell is free under
    // run (the start itself is not tested). A zero direction stays at the start.
    [[nodiscard]] CellXY GetJoystickPath(std::int32_t startX, std::int32_t startY, const MapCell& dir) const;

    [[nodiscard]] bool IsSafetyArea(const Vector3& pos) const;
    [[nodiscard]] bool IsHidingPlace(const Vector3& pos) const;

private:
    // The cell a world position falls in (truncation toward zero), unchecked.
    [[nodiscard]] static MapCell CellOf(const Vector3& pos);
    [[nodiscard]] bool Inside(std::int32_t x, std::int32_t y) const {
        return x >= 0 && y >= 0 && x < _width && y < _height;
    }
    // Whether a record belongs to the current search (open or closed), and whether it is
    // open.
    [[nodiscard]] bool Touched(const PathNode& node) const { return node._mark - m_search <= 1; }
    [[nodiscard]] bool Open(const PathNode& node) const { return node._mark == m_search; }
    // How many records lie before the first cell's and after the last one's: more than
    // the farthest neighbour lies from its cell (a row and a cell).
    [[nodiscard]] std::size_t NodeMargin() const { return static_cast<std::size_t>(_width) + 2; }
    [[nodiscard]] bool HasType(const Vector3& pos, BlockType type) const;
    void PrepareSearch();

    std::int32_t _width = 0;
    std::int32_t _height = 0;
    std::vector<MapCell> _cells;
    std::int32_t _mapId = 0;
    std::string _resPath;
    std::vector<MapCell> _path;
    std::vector<PathNode> nodeList;
    PriorityQueueB::Storage arr;
    // The current search's open mark; its closed mark is one more (see PathNode).
    std::uint32_t m_search = 0;
    CellFlags m_flags;
    std::minstd_rand m_random{std::random_device{}()};
};

}  // namespace moon
