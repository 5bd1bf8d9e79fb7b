#pragma once
// The opener of the built-in Lua module "astar". The scripts' path finder arrives with
// the navigation subsystem; until then the module is an empty table, so scripts that
// require it load.

struct lua_State;

namespace moon {

int luaopen_astar(lua_State* L);

}  // namespace moon
