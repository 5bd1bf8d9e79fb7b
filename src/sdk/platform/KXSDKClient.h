#pragma once
// The client of the SDK facade KXSDK: the Android client under the name the callback
// receiver's object carries.

#include <string_view>

#include "sdk/platform/KXSDKClientAndroid.h"

namespace moon {

class KXSDKClient : public KXSDKClientAndroid {
public:
    static constexpr std::string_view QUALIFIED_NAME = "KXSDK.KXSDKClient";
};

}  // namespace moon
