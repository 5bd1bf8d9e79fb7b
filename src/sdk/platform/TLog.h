#pragma once
// The SDK's numbered telemetry log ("tlog"): a code and a value, answered through a
// callback, and the switch of its debug mode. Sent through KXSDK. Main thread; static
// only.

#include <cstdint>

#include "sdk/core/KXBack.h"
#include "sdk/core/KXValue.h"

namespace moon {

class TLog {
public:
    // "code" in decimal and "value"; the answer goes to `back` when one is given.
    static void SendLog(std::int32_t code, KXTextView value, KXBack back);
    static void SendLog(std::int32_t code) { SendLog(code, "", nullptr); }
    // "debug" = "True" or "False"; the answer is ignored.
    static void SetDebug(bool isDebug);
};

}  // namespace moon
