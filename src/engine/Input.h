#pragma once
// Touches on the screen and the pointer as the platform reports them once per frame.
// Headless runs have none unless a tool or a test holds fingers down or moves the
// pointer. Main thread only.

#include "engine/MathTypes.h"

namespace moon {

class Input {
public:
    // Fingers on the screen this frame.
    [[nodiscard]] static int touchCount();
    // What the platform (or a simulation) reports until the next call.
    static void SetTouchCount(int count);
    // The pointer (mouse or first touch) in screen pixels, origin at the bottom left.
    [[nodiscard]] static Vector2 pointerPosition();
    static void SetPointerPosition(Vector2 position);
    static void Reset() {
        SetTouchCount(0);
        SetPointerPosition({});
    }
};

}  // namespace moon
