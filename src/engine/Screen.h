#pragma once
// The screen the game draws on: its size in pixels and how soon it may dim. The
// desktop default is a landscape phone screen of 1920x1080; a window port, the CLI or
// a test sets another. Main thread only.

namespace moon {

class Screen {
public:
    [[nodiscard]] static int width();
    [[nodiscard]] static int height();
    static void SetResolution(int width, int height);
    static void Reset() {
        SetResolution(DEFAULT_WIDTH, DEFAULT_HEIGHT);
        sleepTimeout = SYSTEM_SETTING;
    }

    // Seconds of inactivity before the screen dims, or one of the two constants.
    static constexpr int NEVER_SLEEP = -1;
    static constexpr int SYSTEM_SETTING = -2;
    static inline int sleepTimeout = SYSTEM_SETTING;

    static constexpr int DEFAULT_WIDTH = 1920;
    static constexpr int DEFAULT_HEIGHT = 1080;
};

}  // namespace moon
