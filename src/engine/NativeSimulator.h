#pragma once
// A simulated native SDK: the answers a profile prescribes for the SDK's three static
// methods ("invoke", "isSupport", "setCallbackDefault") and for activity calls. The
// profile's format is described at the head of tools/sdk-sim/SdkSim.cpp. An "invoke"
// whose parameters carry a callback id ("_id_") is answered with the profile's callback
// messages for that API name, addressed to the target the last "setCallbackDefault"
// named; without a target they are dropped with a warning. An API may also have the
// native side send messages of its own after each invoke (to the launcher's receivers,
// say), addressed as the profile gives them.
//
// The in-process simulator bridge and the sdk-sim helper both answer through this
// class. Plain value; one thread at a time.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/NativeBridge.h"

namespace moon {

struct NativeAnswer {
    std::expected<NativeValue, std::string> value;
    std::vector<NativeMessage> messages;
};

class NativeSimulator {
public:
    // The simulator of a profile; an error naming the first bad field otherwise.
    [[nodiscard]] static std::expected<NativeSimulator, std::string> FromProfile(std::string_view profileJson);

    [[nodiscard]] bool HasClass(std::string_view className) const;
    [[nodiscard]] NativeAnswer CallStatic(const NativeCall& call);
    [[nodiscard]] std::expected<void, std::string> CallActivity(const NativeCall& call) const;

    struct Callback {
        std::string fields;  // the message's own keys as a JSON object text
        int delayFrames = 0;
    };
    struct Api {
        bool supported = true;
        std::optional<std::string> returnText;
        std::vector<Callback> callbacks{};
        // Sent after every invoke, with or without a callback id.
        std::vector<NativeMessage> messages{};
    };

private:
    NativeSimulator() = default;

    std::optional<std::string> m_className;
    std::map<std::string, Api, std::less<>> m_apis;
    std::optional<std::vector<std::string>> m_activityMethods;
    std::string m_callbackMethod;
    std::string m_callbackObject;
};

}  // namespace moon
