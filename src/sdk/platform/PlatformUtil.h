#pragma once
// What the framework and the scripts read from the native SDK about the platform and
// the device, and two small helpers over parameter entities. Each Get asks the native
// side anew through KXSDKApi<KXSDKClient> (no callback, the return text is used); when
// the native side gives nothing the record comes back with every property none. Main
// thread; static only.

#include <memory>
#include <string_view>

#include "sdk/core/DeviceInfo.h"
#include "sdk/core/KXParam.h"
#include "sdk/core/PlatformInfo.h"

namespace moon {

class PlatformUtil {
public:
    // The return text of "getPlatformInfo", read as a PlatformInfo.
    [[nodiscard]] static std::shared_ptr<PlatformInfo> GetPlatformInfo();
    // The return text of "getDeviceInfo", read as a DeviceInfo.
    [[nodiscard]] static std::shared_ptr<DeviceInfo> GetDeviceInfo();
    // A parameter entity read from `dataStr` (KXParam's fromJson).
    [[nodiscard]] static std::shared_ptr<KXParam> GetKXParam(KXTextView dataStr);
    // Sets the text entry `key` of `data` to `value`; nothing without an entity.
    static void SetParam(KXParam* data, KXTextView key, KXTextView value);
};

}  // namespace moon
