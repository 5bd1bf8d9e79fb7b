/*
 * Leaves one new, empty table on the stack as the module's value.
 */
#include "luahost/AstarModule.h"

#include <lua.hpp>

namespace moon {

int luaopen_astar(lua_State* L) {
    lua_newtable(L);
    return 1;
}

}  // namespace moon
