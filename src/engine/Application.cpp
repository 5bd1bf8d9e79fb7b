#include "engine/Application.h"

#include <cstdlib>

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

}  // namespace moon
