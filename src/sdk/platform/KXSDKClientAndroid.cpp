/*
 * Turns the client's three operations into static calls on one Java class, whose name the
 * constructor takes from the build configuration. loadClass keeps the name only when the native
 * bridge has the class, and each operation tests for it before it calls. Answers come back as a
 * variant, so an operation picks out the one type it expects and treats anything else as no
 * answer.
 */
#include "sdk/platform/KXSDKClientAndroid.h"

#include <variant>
#include <vector>

#include "common/BuildConfig.h"
#include "common/Log.h"
#include "engine/NativeBridge.h"

namespace moon {
namespace {

// A setting that is absent or not a text gives the empty name, which loadClass then checks like
// any other.
std::string ConfiguredClass() {
    const auto* name = BuildConfig::Get().Find({"sdk", "nativeClass"});
    return name && name->is_string() ? name->get<std::string>() : std::string();
}

// The answer of a static method of `javaClass`; a failure is logged and answers nothing.
NativeValue CallStatic(const std::string& javaClass, std::string_view method, std::vector<std::string> args) {
    auto answer = NativeBridge::Current().CallStatic(javaClass, method, std::move(args));
    if (!answer) {
        Log::Exception(Log::ExceptionRecord{"AndroidJavaException",
                                            javaClass + "." + std::string(method) + ": " + answer.error(), ""});
        return {};
    }
    return std::move(*answer);
}

// False for a missing answer and for an answer of another type, so only a real true counts.
bool AsBool(const NativeValue& value) {
    const bool* flag = std::get_if<bool>(&value);
    return flag && *flag;
}

}  // namespace

KXSDKClientAndroid::KXSDKClientAndroid() { loadClass(ConfiguredClass()); }

void KXSDKClientAndroid::loadClass(std::string_view className) {
    if (NativeBridge::Current().HasClass(className)) {
        m_javaClass = std::string(className);
    } else {
        Log::Error("KXSDKClientAndroid: the native class \"" + std::string(className) + "\" is not available");
        // Drops an earlier class too, so after a failed load the operations stop calling instead
        // of going on with the old one.
        m_javaClass.reset();
    }
}

KXText KXSDKClientAndroid::invoke(std::string_view apiName, std::string_view jsonStr) {
    if (!m_javaClass) return std::nullopt;
    NativeValue answer = CallStatic(*m_javaClass, "invoke", {std::string(apiName), std::string(jsonStr)});
    if (auto* text = std::get_if<std::string>(&answer)) return std::move(*text);
    return std::nullopt;
}

bool KXSDKClientAndroid::isSupport(std::string_view apiName) {
    if (!m_javaClass) return false;
    return AsBool(CallStatic(*m_javaClass, "isSupport", {std::string(apiName)}));
}

bool KXSDKClientAndroid::setCallbackDefault(std::string_view callbackFuncName, std::string_view callbackObjectName) {
    if (!m_javaClass) return false;
    return AsBool(CallStatic(*m_javaClass, "setCallbackDefault",
                             {std::string(callbackFuncName), std::string(callbackObjectName)}));
}

}  // namespace moon
