#pragma once
// The device description the native SDK reports for "getDeviceInfo": device id, name
// and type, the versions of the app, the SDK and the operating system, network and
// operator names, and the installed package's name. Every property is a text that is
// none until set.

#include "sdk/core/KXParam.h"

namespace moon {

class DeviceInfo : public KXParam {
public:
#define MOON_DEVICE_INFO_PROPERTIES(PROPERTY) \
    PROPERTY(KXText, deviceId)                \
    PROPERTY(KXText, deviceName)              \
    PROPERTY(KXText, deviceType)              \
    PROPERTY(KXText, appVersion)              \
    PROPERTY(KXText, sdkVersion)              \
    PROPERTY(KXText, osVersion)               \
    PROPERTY(KXText, networkName)             \
    PROPERTY(KXText, operatorName)            \
    PROPERTY(KXText, packageName)
    MOON_KX_ENTITY(DeviceInfo, KXParam, MOON_DEVICE_INFO_PROPERTIES)
};

}  // namespace moon
