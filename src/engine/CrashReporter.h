#pragma once
// The crash-report service client. The launcher starts it with the build's application
// id, the reporters give it the user id once the device id is known, and the step log
// goes to it as a handled exception. A device port implements the interface with the
// phone's crash-report SDK and installs it at start; until then Current() is the
// desktop client, which keeps every call as a JSON line in a file under the
// persistent data path (DesktopCrashReporter.h). Calls may come from any thread;
// an implementation answers at once and never throws.

#include <memory>
#include <string>
#include <string_view>

namespace moon {

struct HandledException {
    std::string name;
    std::string message;
    std::string stack;
};

class CrashReporter {
public:
    virtual ~CrashReporter() = default;

    virtual void Start(std::string_view appId) = 0;
    virtual void SetUserId(std::string_view userId) = 0;
    virtual void ReportException(const HandledException& exception) = 0;

    // The installed client; the desktop one until a port installs another.
    [[nodiscard]] static CrashReporter& Current();
    // Installs `reporter` for the whole process (nullptr restores the desktop client).
    static void Install(std::shared_ptr<CrashReporter> reporter);
};

}  // namespace moon
