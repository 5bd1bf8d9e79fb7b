#pragma once
// The event logs of the player's way into the game (login, server choice, role creation,
// entering, levelling) and of the launcher's loading before login, sent to the native
// SDK through KXSDKApi<KXSDKClient> without a callback; the answer is ignored. Main
// thread; static only.

#include <string_view>

#include "sdk/core/KXValue.h"

namespace moon {

class FLog {
public:
    static void logLoginFinish(KXTextView uid);
    // `userName` goes out as "name".
    static void logSelectServer(KXTextView roleLevel, KXTextView userName, KXTextView serverId);
    // A KXRole at level "0".
    static void logCreateRole(KXTextView roleId, KXTextView roleName, KXTextView serverId, KXTextView serverName);
    static void logEnterGame(KXTextView roleId, KXTextView roleName, KXTextView roleLevel, KXTextView serverId,
                             KXTextView serverName);
    static void logRoleLevel(KXTextView roleLevel, KXTextView serverId);
    // When the launcher's start-up begins.
    static void logloadStartBeforeLogin();
    // When the launcher hands over to the main scene.
    static void logloadFinishBeforeLogin();
    static void logEventLog(KXTextView eventName);
};

}  // namespace moon
