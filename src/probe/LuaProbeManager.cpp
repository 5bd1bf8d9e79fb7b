#include "probe/LuaProbeManager.h"

#include <thread>

#include "engine/Console.h"
#include "engine/SceneObject.h"
#include "probe/LogRelay.h"
#include "probe/ProbeConfig.h"
#include "probe/ProbeWire.h"
#include "probe/PushedCode.h"

namespace moon {

namespace {

// The relay takes the main thread's lines only: the monitor's own lines from its
// threads would otherwise echo every connection event back to the tools.
std::thread::id g_mainThread;
bool g_subscribed = false;

void SubscribeToConsole() {
    g_mainThread = std::this_thread::get_id();
    if (std::exchange(g_subscribed, true)) return;
    static_cast<void>(Console::Subscribe([](const ConsoleLine& line) {
        if (std::this_thread::get_id() != g_mainThread || !LuaProbe::LuaProbeLogFun) return;
        LuaProbe::LuaProbeLogFun(probe::PrefixOf(line.kind), line.text);
    }));
}

std::string RunInGame(const Session& session, const RunLimits& limits) {
    if (LuaEnv* env = LuaProbeManager::luaEnv()) return RunPushedCode(*env, session, limits);
    return std::string(probe::PREFIX_FAILED) + "the game's Lua environment is gone";
}

}  // namespace

void LuaProbeManager::Init(SceneObject& mountObject, LuaEnv* luaEnv) {
    s_mountObject = &mountObject;
    s_luaEnv = luaEnv;
}

void LuaProbeManager::StartWebServer() {
    SceneObject* mount = s_mountObject.get();
    if (!mount) {
        Console::Write(ConsoleKind::Warning, "LuaProbe：Lua 宿主尚未交出挂载对象，监视器未启动");
        return;
    }
    if (mount->GetComponent<LuaProbe>()) return;
    if (!ProbeConfig::BuiltIn()) {
        Console::Write(ConsoleKind::Log, "LuaProbe：此构建不含远程监视器（MOON_MONITOR）");
        return;
    }
    if (!ProbeConfig::Enabled()) {
        Console::Write(ConsoleKind::Log, "LuaProbe：构建配置未启用远程监视器（monitor.enabled）");
        return;
    }
    LuaProbe* probe = mount->AddComponent<LuaProbe>();
    if (!probe) return;
    s_luaProbe = probe;
    probe->projectName = ProbeConfig::ProjectName();
    probe->key = ProbeConfig::ProjectKey();
    probe->hostName = ProbeConfig::HostName();
    probe->isEnable = true;
    probe->isCacheLog = false;
    LuaProbe::LuaProbeRunFun = [limits = RunLimits{ProbeConfig::RunBudget(), ProbeConfig::RunMemory()}](
                                   const Session& session) { return RunInGame(session, limits); };
    LuaProbe::LuaProbeLogSetting = [](std::string_view setting, std::string_view value) {
        if (setting != "--log") return;
        if (auto line = probe::LogSettingLine(value)) Console::Write(ConsoleKind::Log, *line);
    };
    SubscribeToConsole();
}

void LuaProbeManager::Reset() {
    s_mountObject = nullptr;
    s_luaEnv = nullptr;
    s_luaProbe = nullptr;
}

}  // namespace moon
