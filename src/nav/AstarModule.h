#pragma once
// The opener of the built-in Lua module "astar": the program's block map (AStar's one
// instance) in a plain functional form, for scripts that want waypoints without the
// class. Cells are integer x, y; seek is a SeekStatus value, run when left out.
//
//   local astar = require("astar")
//   astar.load("8,4,...", 1001)          -- true, or false with the error logged
//   astar.path(0, 0, 7, 3)               -- {{x, y}, ...} after the start, or nil
//   astar.blocked(x, y), astar.through(sx, sy, gx, gy), astar.nearest(x, y) -- x, y
//   astar.size()                         -- width, height

struct lua_State;

namespace moon {

int luaopen_astar(lua_State* L);

}  // namespace moon
