#include "lua/detail/ScriptLibraries.h"

#include <lua.hpp>

#include <algorithm>

#include "engine/Application.h"

namespace moon::detail {

namespace {

constexpr const char* TEXT_MODE = "t";
constexpr const char* READING_DEBUG_FUNCTIONS[] = {"traceback", "getinfo"};

// load(chunk, chunkname, mode, env) and loadfile(filename, mode, env) with their mode
// set to text whatever the script asked. Upvalues: the library's function, the
// position of its mode argument.
int LoadAsText(lua_State* L) {
    int modeAt = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
    lua_settop(L, std::max(lua_gettop(L), modeAt));
    lua_pushstring(L, TEXT_MODE);
    lua_replace(L, modeAt);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

void WrapLoader(lua_State* L, int table, const char* name, int modeAt) {
    lua_getfield(L, table, name);
    lua_pushinteger(L, modeAt);
    lua_pushcclosure(L, LoadAsText, 2);
    lua_setfield(L, table, name);
}

// dofile(filename), loading as text.
int DoFileAsText(lua_State* L) {
    const char* name = luaL_optstring(L, 1, nullptr);
    lua_settop(L, 1);
    if (luaL_loadfilex(L, name, TEXT_MODE) != LUA_OK) return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

// os.exit([code [, close]]): true is 0, false is 1, as the library's own exit.
int ExitThroughQuit(lua_State* L) {
    int code = lua_isboolean(L, 1) ? (lua_toboolean(L, 1) ? 0 : 1) : static_cast<int>(luaL_optinteger(L, 1, 0));
    Application::Quit(code);
    return 0;
}

// A new debug table with the reading functions of the library's, as the global and as
// what require("debug") answers.
void KeepReadingDebug(lua_State* L) {
    lua_getglobal(L, "debug");
    int library = lua_gettop(L);
    lua_createtable(L, 0, static_cast<int>(std::size(READING_DEBUG_FUNCTIONS)));
    for (const char* name : READING_DEBUG_FUNCTIONS) {
        lua_getfield(L, library, name);
        lua_setfield(L, -2, name);
    }
    lua_pushvalue(L, -1);
    lua_setglobal(L, "debug");
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_insert(L, -2);
    lua_setfield(L, -2, "debug");
    lua_pop(L, 2);
}

}  // namespace

void RestrictStandardLibraries(lua_State* L) {
    lua_pushglobaltable(L);
    int globals = lua_gettop(L);
    WrapLoader(L, globals, "load", 3);
    WrapLoader(L, globals, "loadfile", 2);
    lua_pushcfunction(L, DoFileAsText);
    lua_setfield(L, globals, "dofile");
    lua_getfield(L, globals, "os");
    lua_pushcfunction(L, ExitThroughQuit);
    lua_setfield(L, -2, "exit");
    lua_pop(L, 2);
    KeepReadingDebug(L);
}

}  // namespace moon::detail
