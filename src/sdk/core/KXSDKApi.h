#pragma once
// The static facade of the SDK protocol for one client class: its invoker and a new
// client of that class are made on first use and live until the process ends (Reset
// drops them, for tests and tools that start over). Missing arguments of invoke are
// none. Main thread.

#include <memory>
#include <string_view>

#include "sdk/core/KXBack.h"
#include "sdk/core/KXInvoker.h"
#include "sdk/core/KXParam.h"

namespace moon {

template <class Client>
class KXSDKApi {
public:
    static constexpr std::string_view VERSION_CORE = "3.1.3.2";
    // The name the callback receiver's object is made under (KXCallbackHolder).
    static constexpr std::string_view CLIENT_NAME = Client::QUALIFIED_NAME;

    [[nodiscard]] static bool isSupport(KXTextView apiName) { return invoker().isSupport(apiName); }
    static KXText invoke(KXTextView apiName) { return invoker().invoke(apiName, nullptr, nullptr); }
    static KXText invoke(KXTextView apiName, KXParam* param) { return invoker().invoke(apiName, param, nullptr); }
    static KXText invoke(KXTextView apiName, KXBack callback) {
        return invoker().invoke(apiName, nullptr, std::move(callback));
    }
    static KXText invoke(KXTextView apiName, KXParam* param, KXBack callback) {
        return invoker().invoke(apiName, param, std::move(callback));
    }
    // `callbackFuncName` is the name of the method that receives callback messages on
    // the object `callbackObjectName`.
    static bool setCallbackDefault(KXTextView callbackFuncName, KXTextView callbackObjectName) {
        return invoker().setCallbackDefault(callbackFuncName, callbackObjectName);
    }
    static void onCallbackDefault(KXTextView jsonStr) { invoker().onCallbackDefault(jsonStr); }

    [[nodiscard]] static KXInvoker& invoker() {
        if (!s_invoker) s_invoker = std::make_unique<KXInvoker>(std::make_unique<Client>());
        return *s_invoker;
    }
    static void Reset() { s_invoker.reset(); }

private:
    static inline std::unique_ptr<KXInvoker> s_invoker;
};

}  // namespace moon
