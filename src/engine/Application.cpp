/*
 * Routes quitting through one process-wide handler, with std::exit as the fallback; Quit returns
 * after a handler has run, so callers must cope with execution going on.
 */
#include "engine/Application.h"

#include <cstdlib>
#include <string>

#include "engine/Console.h"

namespace moon {

namespace {

Application::QuitHandler g_quitHandler;

}  // namespace

void Application::Quit(int exitCode) {
    if (g_quitHandler) {
        g_quitHandler(exitCode);
        return;
    }
    std::exit(exitCode);
}

void Application::SetQuitHandler(QuitHandler handler) { g_quitHandler = std::move(handler); }

void Application::OpenURL(std::string_view url) { Console::Write(ConsoleKind::Log, "open url: " + std::string(url)); }

}  // namespace moon
