/*
 * Builds each record from the text that one native call returns; nothing is kept between calls, so
 * every Get costs a call and gives the caller an object of its own.
 */
#include "sdk/platform/PlatformUtil.h"

#include "sdk/core/KXSDKApi.h"
#include "sdk/platform/KXSDKClient.h"

namespace moon {

std::shared_ptr<PlatformInfo> PlatformUtil::GetPlatformInfo() {
    return std::make_shared<PlatformInfo>(KXSDKApi<KXSDKClient>::invoke("getPlatformInfo"));
}

std::shared_ptr<DeviceInfo> PlatformUtil::GetDeviceInfo() {
    return std::make_shared<DeviceInfo>(KXSDKApi<KXSDKClient>::invoke("getDeviceInfo"));
}

std::shared_ptr<KXParam> PlatformUtil::GetKXParam(KXTextView dataStr) { return std::make_shared<KXParam>(dataStr); }

void PlatformUtil::SetParam(KXParam* data, KXTextView key, KXTextView value) {
    if (data) data->put(key, value);
}

}  // namespace moon
