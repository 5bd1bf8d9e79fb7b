/*
 * Exposes the one AStar block map to Lua scripts as a table of plain functions. Each call reads
 * its arguments, asks the shared instance and pushes integers, booleans or tables. A successful
 * load replaces the grid that later calls query; before one, the size is 0, 0 and every cell is
 * blocked.
 */
#include "nav/AstarModule.h"

#include <lua.hpp>

#include "nav/AStar.h"

namespace moon {

namespace {

// Checks the range before narrowing, so 4294967296 raises a Lua error instead of wrapping to cell
// 0.
std::int32_t CellArg(lua_State* L, int arg) {
    lua_Integer v = luaL_checkinteger(L, arg);
    luaL_argcheck(L, v >= INT32_MIN && v <= INT32_MAX, arg, "cell coordinate out of range");
    return static_cast<std::int32_t>(v);
}

// Unknown values pass through; the block rule then refuses every cell.
SeekStatus SeekArg(lua_State* L, int arg) {
    return static_cast<SeekStatus>(static_cast<std::int32_t>(luaL_optinteger(L, arg, 0)));
}

int Load(lua_State* L) {
    size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    const auto mapId = static_cast<std::int32_t>(luaL_optinteger(L, 2, 0));
    lua_pushboolean(L, AStar::Instance().LoadBlockText(std::string_view(text, size), mapId));
    return 1;
}

int Path(lua_State* L) {
    const MapCell start(CellArg(L, 1), CellArg(L, 2));
    const MapCell end(CellArg(L, 3), CellArg(L, 4));
    // The result points at AStar's own list, which the next search overwrites, so the waypoints
    // are copied into fresh Lua tables.
    const std::vector<MapCell>* path = AStar::Instance().GetPath(start, end, SeekArg(L, 5));
    if (!path) {
        lua_pushnil(L);
        return 1;
    }
    lua_createtable(L, static_cast<int>(path->size()), 0);
    for (std::size_t k = 0; k < path->size(); ++k) {
        lua_createtable(L, 2, 0);
        lua_pushinteger(L, (*path)[k]._x);
        lua_rawseti(L, -2, 1);
        lua_pushinteger(L, (*path)[k]._y);
        lua_rawseti(L, -2, 2);
        // Pops the finished pair into the outer table; k + 1 because Lua sequences start at 1.
        lua_rawseti(L, -2, static_cast<lua_Integer>(k + 1));
    }
    return 1;
}

int Blocked(lua_State* L) {
    lua_pushboolean(L, AStar::Instance().IsBlock(CellArg(L, 1), CellArg(L, 2), SeekArg(L, 3)));
    return 1;
}

int Through(lua_State* L) {
    const MapCell start(CellArg(L, 1), CellArg(L, 2));
    const MapCell end(CellArg(L, 3), CellArg(L, 4));
    lua_pushboolean(L, AStar::Instance().IsThrough(start, end, SeekArg(L, 5)));
    return 1;
}

int Nearest(lua_State* L) {
    const AStar& astar = AStar::Instance();
    const std::int32_t x = CellArg(L, 1);
    const std::int32_t y = CellArg(L, 2);
    // A cell off the grid has no type of its own: it counts as a wall to leave.
    MapCell cell(x, y);
    // max is blocked under both rules, so the ray search runs: from (-1, 0) it can reach (0, 0).
    cell.blockType = static_cast<std::int32_t>(BlockType::max);
    // Bounds come first because GetIdx is unchecked.
    if (x >= 0 && y >= 0 && x < astar.Width() && y < astar.Height()) cell = astar.Cells()[astar.GetIdx(x, y)];
    const MapCell nearest = astar.GetNearestDisBlockPos(cell, SeekArg(L, 3));
    lua_pushinteger(L, nearest._x);
    lua_pushinteger(L, nearest._y);
    return 2;
}

int Size(lua_State* L) {
    lua_pushinteger(L, AStar::Instance().Width());
    lua_pushinteger(L, AStar::Instance().Height());
    return 2;
}

}  // namespace

int luaopen_astar(lua_State* L) {
    static const luaL_Reg functions[] = {{"load", &Load},       {"path", &Path},       {"blocked", &Blocked},
                                         {"through", &Through}, {"nearest", &Nearest}, {"size", &Size},
                                         {nullptr, nullptr}};
    luaL_newlib(L, functions);
    return 1;
}

}  // namespace moon
