#pragma once
// The client that talks to the SDK's Java entry class through the native bridge: the
// three protocol operations are that class's static methods "invoke", "isSupport" and
// "setCallbackDefault". The class is looked up when the client is made, under the name
// the build configuration gives ("sdk" / "nativeClass"); without it every operation
// answers none or false without calling, and a failing call is logged as an exception
// and answered the same way. Main thread.

#include <optional>
#include <string>
#include <string_view>

#include "sdk/core/KXClient.h"

namespace moon {

class KXSDKClientAndroid : public KXClient {
public:
    KXSDKClientAndroid();

    // Replaces the class handle: the class when the native side has it, else none.
    void loadClass(std::string_view className);
    [[nodiscard]] const std::optional<std::string>& javaClass() const { return m_javaClass; }

    KXText invoke(std::string_view apiName, std::string_view jsonStr) override;
    bool isSupport(std::string_view apiName) override;
    bool setCallbackDefault(std::string_view callbackFuncName, std::string_view callbackObjectName) override;

private:
    std::optional<std::string> m_javaClass;
};

}  // namespace moon
