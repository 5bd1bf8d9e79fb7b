#include "telemetry/NewerEventMgr.h"

#include <string>

#include "common/Log.h"

namespace moon {

void NewerEventMgr::Init() { Log::Debug("NewerEventMgr.Init"); }

void NewerEventMgr::Send(int eventId) { Log::Debug("NewerEventMgr.Send: " + std::to_string(eventId)); }

}  // namespace moon
