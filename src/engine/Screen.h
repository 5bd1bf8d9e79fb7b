#pragma once
// The screen the game draws on: its size in pixels. The desktop default is a landscape
// phone screen of 1920x1080; a window port, the CLI or a test sets another. Main
// thread only.

namespace moon {

class Screen {
public:
    [[nodiscard]] static int width();
    [[nodiscard]] static int height();
    static void SetResolution(int width, int height);
    static void Reset() { SetResolution(DEFAULT_WIDTH, DEFAULT_HEIGHT); }

    static constexpr int DEFAULT_WIDTH = 1920;
    static constexpr int DEFAULT_HEIGHT = 1080;
};

}  // namespace moon
