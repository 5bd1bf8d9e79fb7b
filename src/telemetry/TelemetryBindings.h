#pragma once
// What the scripts reach of the reporters: moon.RecordMsg (the main-phase reporter's
// queueing operations and the player fields it sends), the report codes as
// moon.RecordType, and the funnel events (moon.NewerEventMgr, moon.NewerEventId). A
// binder for LuaEnv::AddBinder.

namespace moon {

class LuaEnv;

void BindTelemetry(LuaEnv& env);

}  // namespace moon
