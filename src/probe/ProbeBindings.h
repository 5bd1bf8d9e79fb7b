#pragma once
// What the scripts reach of the remote monitor: moon.LuaProbeManager (Init,
// StartWebServer and the monitor component as luaProbe) and moon.LuaProbe's settings
// and state. A binder for LuaEnv::AddBinder.

namespace moon {

class LuaEnv;

void BindProbe(LuaEnv& env);

}  // namespace moon
