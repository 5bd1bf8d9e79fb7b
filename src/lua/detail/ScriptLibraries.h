#pragma once
// The standard libraries as scripts get them, after luaL_openlibs: chunks load as text
// only (load, loadfile, dofile; a precompiled chunk is not checked by the VM and a
// patched one corrupts it), debug keeps its reading part (traceback, getinfo) and
// loses what rewrites upvalues, locals, other types' metatables, the registry or
// hooks, and os.exit asks the application to quit (Application::Quit with the
// script's code) instead of ending the process past its quit path. Internal to src/lua.

struct lua_State;

namespace moon::detail {

void RestrictStandardLibraries(lua_State* L);

}  // namespace moon::detail
