#pragma once
// Platform-id checks and the mapping of the SDK's result codes to the raw codes some
// channels report. The raw platform id is asked of the native side once per process,
// and again only while it has given none. Main thread; static only.

#include <cstdint>

#include "sdk/core/KXValue.h"

namespace moon {

class SpecialApiUtil {
public:
    // Whether `kxpid` is the platform's raw id exactly (none matches none, which is
    // what a platform that gives no information has).
    [[nodiscard]] static bool IsKXPidRaw(KXTextView kxpid);
    // 1 → 0, −1 → 1, −2 → 2; any other code as it is.
    [[nodiscard]] static std::int32_t GetRawSpecialCode(std::int32_t code);

    // Forgets the raw id, for tests that start over.
    static void Reset() { _kxpidraw.reset(); }

private:
    static inline KXText _kxpidraw;
};

}  // namespace moon
