#pragma once
// The native SDK as the scripts see it: the parameter entity and every record with its
// JSON mapping, the result-code tables and share kinds, the SDK facade (invoke with a
// Lua callback), the platform and device reads, the event logs, the share factory and
// the small utilities.

#include "lua/LuaEnv.h"

namespace moon {

void BindSdk(LuaEnv& env);

}  // namespace moon
