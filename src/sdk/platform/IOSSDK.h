#pragma once
// The calls into the iOS host's own code: a named function with a text parameter, and
// a line in the host's log. This is the Android build (GameDefine::BUILD_IOS is false),
// where both do nothing; the launcher still makes its "InitSdk" call, as every build
// does, so the start-up reads the same on both. Main thread; static only.

#include <string_view>

#include "sdk/core/KXValue.h"

namespace moon {

class IOSSDK {
public:
    static void Call(std::string_view /*funName*/, KXTextView /*param*/) {}
    static void iOSLog(std::string_view /*msg*/) {}
};

}  // namespace moon
