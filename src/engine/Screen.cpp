/*
 * Keeps the screen size in two file-local variables that start at the defaults and are replaced
 * together.
 */
#include "engine/Screen.h"

namespace moon {

namespace {

int g_width = Screen::DEFAULT_WIDTH;
int g_height = Screen::DEFAULT_HEIGHT;

}  // namespace

int Screen::width() { return g_width; }

int Screen::height() { return g_height; }

void Screen::SetResolution(int width, int height) {
    g_width = width;
    g_height = height;
}

}  // namespace moon
