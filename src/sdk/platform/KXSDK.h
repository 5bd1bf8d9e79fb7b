#pragma once
// The SDK facade the scripts and the launcher use. Its invoke and isSupport first make
// the callback receiver (once; KXCallbackHolder) and install the SDK's release for the
// orderly exit, so the native side knows where to answer before anything is sent.
// Calls made through KXSDKApi<KXSDKClient> directly (event logs, platform information)
// skip that. Main thread.

#include <string_view>

#include "sdk/core/KXSDKApi.h"
#include "sdk/platform/KXSDKClient.h"

namespace moon {

class KXSDK : public KXSDKApi<KXSDKClient> {
public:
    static constexpr std::string_view VERSION_KXSDK = "3.1.6.7";
    static inline bool hasInit = false;

    static KXText invoke(KXTextView apiName, KXParam* param, KXBack callback);
    [[nodiscard]] static bool isSupport(KXTextView apiName);

    // Forgets the receiver, the invoker and the client, and drops the release service,
    // so the next call starts the SDK again.
    static void Reset();

private:
    static void EnsureInit();
};

}  // namespace moon
