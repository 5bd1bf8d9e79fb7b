#pragma once
// What the scripts reach of the reporters: moon.RecordMsg (the main-phase reporter's
// queueing operations and the player fields it sends) and the report codes as
// moon.RecordType. A binder for LuaEnv::AddBinder.

namespace moon {

class LuaEnv;

void BindTelemetry(LuaEnv& env);

}  // namespace moon
