#pragma once
// The player's account as the native SDK reports it after a login: the account id and
// the display name. Every property is a text that is none until set.

#include "sdk/core/KXParam.h"

namespace moon {

class KXUser : public KXParam {
public:
#define MOON_KX_USER_PROPERTIES(PROPERTY) \
    PROPERTY(KXText, uid)                 \
    PROPERTY(KXText, name)
    MOON_KX_ENTITY(KXUser, KXParam, MOON_KX_USER_PROPERTIES)

    // An account the SDK really gave: one with an id.
    [[nodiscard]] bool IsAvail() const { return uid && !uid->empty(); }
};

}  // namespace moon
