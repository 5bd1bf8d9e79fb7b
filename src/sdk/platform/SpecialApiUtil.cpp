/*
 * Compares platform ids with a remembered raw id, and renumbers three result codes.
 */
#include "sdk/platform/SpecialApiUtil.h"

#include "sdk/platform/PlatformUtil.h"

namespace moon {

bool SpecialApiUtil::IsKXPidRaw(KXTextView kxpid) {
    // An empty id counts as not given, so the next call asks again.
    if (!_kxpidraw || _kxpidraw->empty()) _kxpidraw = PlatformUtil::GetPlatformInfo()->kxpidraw;
    return _kxpidraw == kxpid;
}

std::int32_t SpecialApiUtil::GetRawSpecialCode(std::int32_t code) {
    switch (code) {
        case 1: return 0;
        case -1: return 1;
        case -2: return 2;
        default: return code;
    }
}

}  // namespace moon
