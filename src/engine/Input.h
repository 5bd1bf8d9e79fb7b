#pragma once
// Touches on the screen as the platform reports them once per frame. Headless runs
// have none unless a tool or a test holds fingers down. Main thread only.

namespace moon {

class Input {
public:
    // Fingers on the screen this frame.
    [[nodiscard]] static int touchCount();
    // What the platform (or a simulation) reports until the next call.
    static void SetTouchCount(int count);
    static void Reset() { SetTouchCount(0); }
};

}  // namespace moon
