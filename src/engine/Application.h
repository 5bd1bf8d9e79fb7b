#pragma once
// Ending the process on purpose. Framework code calls Application::Quit; what that
// does is the installed handler's business: the app stops its frame loop and exits
// with the code, a test records the call and goes on. Without a handler the process
// exits at once.

#include <functional>

namespace moon {

class Application {
public:
    using QuitHandler = std::function<void(int exitCode)>;

    static void Quit(int exitCode = 0);
    // nullptr restores the default (std::exit).
    static void SetQuitHandler(QuitHandler handler);
};

}  // namespace moon
