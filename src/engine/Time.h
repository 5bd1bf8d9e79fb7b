#pragma once
// The frame loop's clocks, read by framework code as Time::deltaTime() and friends.
// Game time advances by the scaled delta of each Engine::Step; unscaled time by the
// raw delta; real time since start comes from the installed Clock. All zero when no
// engine runs. Main thread only.

namespace moon {

class Time {
public:
    [[nodiscard]] static double time();               // game time at the start of this frame
    [[nodiscard]] static double deltaTime();          // scaled delta of this frame
    [[nodiscard]] static double unscaledTime();
    [[nodiscard]] static double unscaledDeltaTime();
    [[nodiscard]] static double realtimeSinceStartup();
    [[nodiscard]] static int frameCount();            // frames stepped so far
    [[nodiscard]] static double fixedDeltaTime();
    [[nodiscard]] static double timeScale();
    // A negative scale is 0; one that is not a finite number is ignored.
    static void SetTimeScale(double scale);
};

}  // namespace moon
