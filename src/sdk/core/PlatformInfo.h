#pragma once
// The platform identifiers the native SDK reports for "getPlatformInfo" (game id,
// platform id and tag, raw and as used, the two channel ids). Scripts read and write
// them; every property is a text that is none until set. Read it with the constructor
// from JSON text, which treats a text that is not an object as the result value.

#include "sdk/core/KXParam.h"

namespace moon {

class PlatformInfo : public KXParam {
public:
#define MOON_PLATFORM_INFO_PROPERTIES(PROPERTY) \
    PROPERTY(KXText, kxgid)                     \
    PROPERTY(KXText, kxpid)                     \
    PROPERTY(KXText, kxpidraw)                  \
    PROPERTY(KXText, kxptag)                    \
    PROPERTY(KXText, kxptagraw)                 \
    PROPERTY(KXText, channelKX)                 \
    PROPERTY(KXText, channelSY)
    MOON_KX_ENTITY(PlatformInfo, KXParam, MOON_PLATFORM_INFO_PROPERTIES)
};

}  // namespace moon
