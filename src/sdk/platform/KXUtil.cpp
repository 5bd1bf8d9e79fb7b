/*
 * Sends a toast request to the native SDK and writes error lines to the console with the SDK's
 * prefix in front.
 */
#include "sdk/platform/KXUtil.h"

#include <string>

#include "engine/Console.h"
#include "sdk/core/KXParam.h"
#include "sdk/core/KXSDKApi.h"
#include "sdk/platform/KXSDKClient.h"

namespace moon {

void KXUtil::Toast(KXTextView msg) {
    KXParam param;
    param.put("content", msg.value_or(""));
    // Goes past KXSDK, so a toast does not set up the callback receiver.
    KXSDKApi<KXSDKClient>::invoke("toast", &param);
}

void KXUtil::LogError(std::string_view str) {
    Console::Write(ConsoleKind::Error, std::string(LOG_PREFIX) + std::string(str));
}

}  // namespace moon
