#pragma once
// A player's role on a game server, as the event logs of role creation and entering
// the game send it. Every property is a text that is none until set.

#include "sdk/core/KXParam.h"

namespace moon {

class KXRole : public KXParam {
public:
#define MOON_KX_ROLE_PROPERTIES(PROPERTY) \
    PROPERTY(KXText, roleId)              \
    PROPERTY(KXText, roleName)            \
    PROPERTY(KXText, roleLevel)           \
    PROPERTY(KXText, serverId)            \
    PROPERTY(KXText, serverName)
    MOON_KX_ENTITY(KXRole, KXParam, MOON_KX_ROLE_PROPERTIES)
};

}  // namespace moon
