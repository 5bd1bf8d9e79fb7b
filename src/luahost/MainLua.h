#pragma once
// The Lua host: owns the process's only Lua VM from its creation to its destruction.
// Created on the main controller's object once the scripts are in LuaDic, it installs
// the script loader and the built-in "astar" module, runs the entry script ("require
// 'LuaStart'"), looks the scripts' entry points up once and calls them: Update every
// frame (with the VM's Tick every TICK_COUNT frames), LateUpdate after every per-frame
// update, ApplicationPause on pause and resume, DestroyGame at quit and again at
// destruction, and the message entry points whenever the connection or the native side
// has something for the scripts. A script error in any of these calls is written to the
// console as an exception (the reporters capture it) and the frame goes on.
//
// A script may destroy the host's object from inside any of these calls: the
// destruction (ondestroy, DestroyGame) runs at once and only once, and the VM is
// disposed when the engine frees the host, after the call has returned.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/SingletonComponent.h"
#include "lua/LuaEnv.h"
#include "lua/LuaFunction.h"
#include "lua/ScriptTable.h"

namespace moon {

class MainLua final : public SingletonComponent<MainLua> {
public:
    using UpdateD = LuaFunction<void(float time, float realtimeSinceStartup, float deltaTime)>;
    using ListenerTocD = LuaFunction<void(std::span<const std::uint8_t> bytes, std::uint8_t socketType)>;
    using HeartTocD = LuaFunction<void(std::span<const std::uint8_t> bytes, std::uint8_t socketType)>;
    using LuaAlertD = LuaFunction<void(int type)>;
    using AndroidCallBackD = LuaFunction<void(std::string_view param)>;
    using IosCallBackD = LuaFunction<void(std::string_view param)>;
    using ApplicationPauseCallBackD = LuaFunction<void(bool isPause)>;

    static constexpr int TICK_COUNT = 100;

    // The scripts by module name (their source text), filled before the host is
    // created; each is removed when the loader hands it to the VM.
    using ScriptTable = moon::ScriptTable;
    static inline ScriptTable& LuaDic = LuaScripts;

    // The language text replacement of scripts while it is active (none: inactive).
    using ScriptTextFilter = std::function<std::string(std::string_view script)>;
    static inline ScriptTextFilter TextReplacement;

    // Told of the host's object and VM right after the entry points are looked up, and
    // again with no VM just before it is disposed: the remote monitor mounts there and
    // runs pushed code in that VM. Empty: nobody is told.
    using MonitorHandOver = std::function<void(SceneObject& mountObject, LuaEnv* luaEnv)>;
    static inline MonitorHandOver HandOverToMonitor;

    // The scripts' globals the host calls, with what it passes them, for the scripts' API
    // files.
    [[nodiscard]] static std::vector<LuaFunctionApi> EntryPoints();

    // Calls the Lua global FirstInit (looked up now).
    void FirstInit();
    void ListenerToc(std::span<const std::uint8_t> bytes, std::uint8_t socketType);
    void HeartBeatToc(std::span<const std::uint8_t> bytes, std::uint8_t socketType);
    void AndroidCallBack(std::string_view param);
    void IosCallBack(std::string_view param);
    void LuaAlertFunc(int type);
    // Calls the Lua global DestroyGame when it exists at this moment.
    void DestroyGame();

    // The module loader: the script's bytes (through the text replacement when it is
    // active and the name is not one of the excluded tables), or nothing when LuaDic
    // does not hold the name. A script is handed out once.
    [[nodiscard]] static std::optional<std::string> LuaLoader(const std::string& luaFile);

    // Whether the entry script ran to its end.
    [[nodiscard]] bool entryScriptRan() const { return m_entryScriptRan; }
    // Whether the latest host has been destroyed (its destruction has begun): a script
    // that destroys the host's object ends the game as a quit would.
    [[nodiscard]] static bool HostDestroyed() { return s_hostDestroyed; }
    // The VM, which lives as long as the host's memory.
    [[nodiscard]] LuaEnv* luaEnv() const { return _luaEnv.get(); }

protected:
    void Awake() override;
    void Update() override;
    void LateUpdate() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

private:
    static inline bool s_hostDestroyed = false;

    std::unique_ptr<LuaEnv> _luaEnv;
    LuaFunction<void()> luaOnDestroy;
    UpdateD _updateD;
    LuaFunction<void()> _lateUpdateD;
    LuaAlertD _luaAlert;
    ListenerTocD _listenerToc;
    HeartTocD _heartToc;
    AndroidCallBackD _androidCallBack;
    IosCallBackD _iosCallBack;
    ApplicationPauseCallBackD _appPauseCallBack;
    int _stepCount = 0;
    bool m_entryScriptRan = false;
};

}  // namespace moon
