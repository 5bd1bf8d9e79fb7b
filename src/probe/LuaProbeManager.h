#pragma once
// Where the remote monitor is mounted and how it starts. The Lua host hands over its
// scene object and its VM when it is created (Init), and again with no VM when it goes;
// the scripts (or the app, for a run with the monitor on) then call StartWebServer,
// which adds the monitor component to that object and sets it up from the build
// configuration. A build without the monitor, or whose configuration does not enable
// it, says so on the console and starts nothing. Main thread.

#include "engine/Object.h"
#include "probe/LuaProbe.h"

namespace moon {

class LuaEnv;
class SceneObject;

class LuaProbeManager {
public:
    // The host's object and VM; nullptr as the VM when the host disposes of it.
    static void Init(SceneObject& mountObject, LuaEnv* luaEnv);
    static void StartWebServer();

    // The monitor once StartWebServer added it; nullptr before and once it is destroyed.
    [[nodiscard]] static LuaProbe* luaProbe() { return s_luaProbe.get(); }
    [[nodiscard]] static LuaEnv* luaEnv() { return s_luaEnv; }

    // Back to the start-of-process state (tests); the monitor itself goes with its object.
    static void Reset();

private:
    static inline Handle<SceneObject> s_mountObject;
    static inline LuaEnv* s_luaEnv = nullptr;
    static inline Handle<LuaProbe> s_luaProbe;
};

}  // namespace moon
