#pragma once
// Marks C++ code that runs on behalf of engine objects and may call out to code that
// destroys them: a lifecycle hook, a task step, a call into a script. While any guard
// lives, a destroyed scene object or component is parked rather than freed: it reads as
// destroyed at once (its OnDisable and OnDestroy have run, its handles answer nullptr),
// but its memory stays until the engine frees what is parked at a point where nothing
// can still run on it: the end of the frame, the end of a DestroyImmediate made outside
// any guard, or the engine's end. So code that called out may go on using `this` after
// the call, and must only check alive() before it acts on the object again.
//
// Main thread only. Entering and leaving cost an increment each; calls into scripts
// take a guard every time.

namespace moon {

class CallGuard {
public:
    CallGuard() noexcept { ++s_depth; }
    ~CallGuard() { --s_depth; }
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;

    // Whether some code that may still use a destroyed object is running.
    [[nodiscard]] static bool active() noexcept { return s_depth > 0; }

private:
    static inline int s_depth = 0;
};

}  // namespace moon
