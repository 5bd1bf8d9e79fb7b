#pragma once
// The asset manager's failures: an error line and a report of the type, with one text.

#include <string>

#include "common/Log.h"
#include "telemetry/RecordMsg.h"

namespace moon::detail {

inline void LogAndReport(const std::string& text, int type) {
    Log::Error(text);
    RecordMsg::Error(type, text);
}

}  // namespace moon::detail
