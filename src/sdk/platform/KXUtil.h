#pragma once
// Two small SDK services: a short on-screen message the native side shows, and an error
// line in the platform log under the SDK's prefix. Main thread; static only.

#include <string_view>

#include "sdk/core/KXValue.h"

namespace moon {

class KXUtil {
public:
    static constexpr std::string_view LOG_PREFIX = "KXSDK: ";

    // "toast" with "content" = msg (the empty text for none), no callback.
    static void Toast(KXTextView msg);
    static void LogError(std::string_view str);
};

}  // namespace moon
