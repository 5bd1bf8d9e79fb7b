#pragma once
// Event logs the launcher sends to the native SDK while it loads, before the player
// logs in. Sent through KXSDKApi<KXSDKClient> without a callback; the answer is
// ignored. Main thread; static only.

namespace moon {

class FLog {
public:
    // When the launcher's start-up begins.
    static void logloadStartBeforeLogin();
    // When the launcher hands over to the main scene.
    static void logloadFinishBeforeLogin();
};

}  // namespace moon
