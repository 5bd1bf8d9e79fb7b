#pragma once
// The plain channel to the Android activity beside the SDK protocol: named instance
// methods of the current activity with text arguments. The scripts reach CallSDKFun and
// CallSpecialSDKFun through their utility API. A failing call is logged as an exception
// and goes no further. One instance (BaseSdk); main thread.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/BaseSdk.h"

namespace moon {

class AndroidSdkKx : public BaseSdk<AndroidSdkKx> {
public:
    void InitSDK() {}
    // Takes hold of the current activity on first use.
    void InitAndroidObject();
    // The activity's "CallAndroidFunc" with `param`.
    void CallSDKFun(std::string_view param);
    void CallSpecialSDKFun(std::string_view funcName, std::vector<std::string> param);
    void AndroidCall(std::string_view className, std::vector<std::string> param);
    // The arguments joined by ",".
    [[nodiscard]] static std::string GetParams(std::span<const std::string> param);

    // Whether the activity has been taken hold of; the bridge reaches it from then on.
    bool platformAndroidObject = false;
};

}  // namespace moon
