#include "sdk/platform/KXSDK.h"

#include <memory>

#include "common/FirstUtil.h"
#include "sdk/core/KXCallbackHolder.h"
#include "sdk/platform/SdkReleaseService.h"

namespace moon {

void KXSDK::EnsureInit() {
    if (hasInit) return;
    // Without an engine there is nowhere to receive answers; the next call tries again.
    hasInit = KXCallbackHolder::Init<KXSDK>();
    if (hasInit) FirstUtil::SetReleaseService(std::make_shared<SdkReleaseService>());
}

KXText KXSDK::invoke(KXTextView apiName, KXParam* param, KXBack callback) {
    EnsureInit();
    return KXSDKApi::invoke(apiName, param, std::move(callback));
}

bool KXSDK::isSupport(KXTextView apiName) {
    EnsureInit();
    return KXSDKApi::isSupport(apiName);
}

void KXSDK::Reset() {
    hasInit = false;
    KXCallbackHolder::Instance = nullptr;
    FirstUtil::SetReleaseService(nullptr);
    KXSDKApi::Reset();
}

}  // namespace moon
