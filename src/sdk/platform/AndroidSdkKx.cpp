/*
 * Forwards text calls to the Android activity. Both public entry points log their arguments and
 * then go through AndroidCall, which marks the activity as taken hold of and makes the bridge
 * call.
 */
#include "sdk/platform/AndroidSdkKx.h"

#include "common/Log.h"
#include "engine/NativeBridge.h"

namespace moon {

void AndroidSdkKx::InitAndroidObject() { platformAndroidObject = true; }

void AndroidSdkKx::CallSDKFun(std::string_view param) {
    Log::Debug("CallSDKFun param={0}", param);
    AndroidCall("CallAndroidFunc", {std::string(param)});
}

void AndroidSdkKx::CallSpecialSDKFun(std::string_view funcName, std::vector<std::string> param) {
    // The log line must come first, as the next line moves `param` away.
    Log::Debug("CallSDKFun funcName={0},param={1}", funcName, GetParams(param));
    AndroidCall(funcName, std::move(param));
}

void AndroidSdkKx::AndroidCall(std::string_view className, std::vector<std::string> param) {
    InitAndroidObject();
    auto called = NativeBridge::Current().CallActivity(className, std::move(param));
    // The caller gets no result, so this record is the only sign of a failure.
    if (!called) Log::Exception(Log::ExceptionRecord{"AndroidJavaException", called.error(), ""});
}

// For logging only: commas inside an argument aren't escaped, so "a,b" may be one argument or two.
std::string AndroidSdkKx::GetParams(std::span<const std::string> param) {
    std::string joined;
    for (std::size_t i = 0; i < param.size(); ++i) {
        if (i > 0) joined += ',';
        joined += param[i];
    }
    return joined;
}

}  // namespace moon
