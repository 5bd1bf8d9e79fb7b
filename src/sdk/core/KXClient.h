#pragma once
// The native side of the SDK call protocol as the invoker sees it: a call with its
// parameters as JSON text and an immediate answer text, the question whether an API
// exists, and the registration of the scene object and method that receive callback
// messages. Implementations answer none / false when the native side is unavailable.
// Main thread.

#include <string_view>

#include "sdk/core/KXValue.h"

namespace moon {

class KXInvoker;

class KXClient {
public:
    virtual ~KXClient() = default;

    virtual KXText invoke(std::string_view apiName, std::string_view jsonStr) = 0;
    virtual bool isSupport(std::string_view apiName) = 0;
    virtual bool setCallbackDefault(std::string_view callbackFuncName, std::string_view callbackObjectName) = 0;
    // Called by the invoker with itself right after it is made, for clients that answer
    // through it directly; the default ignores it.
    virtual void setInvoker(KXInvoker& /*invoker*/) {}
};

}  // namespace moon
