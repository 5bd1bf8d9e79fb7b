#pragma once
// The client's binders: every subsystem's classes for the scripts, in the order each
// VM binds them. The client's runs and its API files (--lua-api) see the same classes.

namespace moon::app {

// LuaEnv::AddBinder for each subsystem; VMs created afterwards bind them all.
void AddScriptBinders();

}  // namespace moon::app
