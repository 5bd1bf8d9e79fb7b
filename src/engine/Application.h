#pragma once
// Ending the process on purpose, and handing a web address to the platform. Framework
// code calls Application::Quit; what that does is the installed handler's business:
// the app stops its frame loop and exits with the code, a test records the call and
// goes on. Without a handler the process exits at once.

#include <functional>
#include <string_view>

namespace moon {

class Application {
public:
    using QuitHandler = std::function<void(int exitCode)>;

    static void Quit(int exitCode = 0);
    // nullptr restores the default (std::exit).
    static void SetQuitHandler(QuitHandler handler);

    // Asks the platform to open `url` in its browser. A headless run has none and
    // writes the address to the console instead.
    static void OpenURL(std::string_view url);
};

}  // namespace moon
