#include "luahost/MainLua.h"

#include <algorithm>
#include <array>

#include "assets/ResourceManager.h"
#include "common/Log.h"
#include "engine/Time.h"
#include "launcher/ActionHandlers.h"
#include "nav/AstarModule.h"
#include "net/CProto.h"

namespace moon {

namespace {

// Tables whose texts are player-facing data matched as they stand (names, filters,
// exam questions, notices): the language replacement must not touch them.
constexpr std::array<std::string_view, 6> UNREPLACED_SCRIPTS = {
    "wordfilter", "dt_rolename", "dt_answerquestion", "dt_kejuquestion", "dt_loginnotice", "AgencyMgr"};

// Matches anywhere in the name and is case-sensitive: "config.dt_rolename" and "dt_rolename_2" are
// both left unreplaced, while "DT_RoleName" is not.
bool ReplacesTextOf(std::string_view name) {
    for (std::string_view excluded : UNREPLACED_SCRIPTS) {
        if (name.find(excluded) != std::string_view::npos) return false;
    }
    return true;
}

}  // namespace

void MainLua::Awake() {
    s_hostDestroyed = false;
    // The asset manager's alerts (a full disk) reach the scripts through the host.
    ResourceManager::LuaAlert = [self = Handle<MainLua>(this)](int type) {
        if (MainLua* host = self.get()) host->LuaAlertFunc(type);
    };
    _luaEnv = std::make_unique<LuaEnv>();
    _luaEnv->AddLoader(&MainLua::LuaLoader);
    _luaEnv->AddBuiltin("astar", &luaopen_astar);
    if (auto ran = _luaEnv->DoString("require 'LuaStart'", "chunk"); ran) {
        m_entryScriptRan = true;
    } else {
        _luaEnv->Report(ran.error());
    }
    // The entry script destroyed the host: its destruction has run, nothing is handed out.
    if (!alive()) return;
    _updateD = _luaEnv->Global<UpdateD::Signature>("Update");
    luaOnDestroy = _luaEnv->Global<void()>("ondestroy");
    _lateUpdateD = _luaEnv->Global<void()>("LateUpdate");
    _listenerToc = _luaEnv->Global<ListenerTocD::Signature>("ListenerToc");
    _heartToc = _luaEnv->Global<HeartTocD::Signature>("HeartToc");
    _iosCallBack = _luaEnv->Global<IosCallBackD::Signature>("IosCallBack");
    _appPauseCallBack = _luaEnv->Global<ApplicationPauseCallBackD::Signature>("ApplicationPause");
    _luaAlert = _luaEnv->Global<LuaAlertD::Signature>("LuaAlert");
    _androidCallBack = _luaEnv->Global<AndroidCallBackD::Signature>("AndroidCallBack");
    if (HandOverToMonitor) HandOverToMonitor(sceneObject(), _luaEnv.get());
    // Frames cut out of a connection's buffer reach the scripts through the host.
    Client::CProto::ListenerToc = [self = Handle<MainLua>(this)](std::span<const std::uint8_t> frame,
                                                                 std::uint8_t socketType) {
        if (MainLua* host = self.get()) host->ListenerToc(frame, socketType);
    };
    Client::CProto::HeartToc = [self = Handle<MainLua>(this)](std::span<const std::uint8_t> frame,
                                                              std::uint8_t socketType) {
        if (MainLua* host = self.get()) host->HeartBeatToc(frame, socketType);
    };
    // Native messages for the scripts reach them through the host, when they take them;
    // until then the launcher's receivers drop them.
    if (_androidCallBack) {
        AndroidActionHandler::LuaCallBack = [self = Handle<MainLua>(this)](std::string_view param) {
            if (MainLua* host = self.get()) host->AndroidCallBack(param);
        };
    }
    if (_iosCallBack) {
        IosActionHandler::LuaCallBack = [self = Handle<MainLua>(this)](std::string_view param) {
            if (MainLua* host = self.get()) host->IosCallBack(param);
        };
    }
}

std::optional<std::string> MainLua::LuaLoader(const std::string& luaFile) {
    auto found = LuaDic.find(luaFile);
    if (found == LuaDic.end() && luaFile.find('/') != std::string::npos) {
        // "ui/login" names the same module as "ui.login", as the scripts write both.
        std::string dotted = luaFile;
        // Every slash is replaced, so "ui/login/main" is looked up as "ui.login.main". The exact
        // name was tried first and wins if both exist.
        std::replace(dotted.begin(), dotted.end(), '/', '.');
        found = LuaDic.find(dotted);
    }
    if (found == LuaDic.end()) return std::nullopt;
    // The text is moved out before the erase, which destroys the entry and invalidates the
    // iterator. A second request for the name finds nothing; Lua's require does not normally make
    // one, as it keeps loaded modules in package.loaded.
    std::string script = std::move(found->second);
    LuaDic.erase(found);
    if (TextReplacement && ReplacesTextOf(luaFile)) return TextReplacement(script);
    return script;
}

void MainLua::FirstInit() {
    // Looked up at the call, so the scripts may define FirstInit at any point before it.
    if (_luaEnv) _luaEnv->Global<void()>("FirstInit")();
}

void MainLua::Update() {
    if (_updateD) {
        _updateD(static_cast<float>(Time::time()), static_cast<float>(Time::realtimeSinceStartup()),
                 static_cast<float>(Time::deltaTime()));
    }
    if (!alive()) return;
    if (++_stepCount >= TICK_COUNT) {
        _luaEnv->Tick();
        _stepCount = 0;
    }
}

void MainLua::LateUpdate() { _lateUpdateD(); }

void MainLua::OnApplicationPause(bool paused) { _appPauseCallBack(paused); }

void MainLua::OnApplicationQuit() { DestroyGame(); }

void MainLua::ListenerToc(std::span<const std::uint8_t> bytes, std::uint8_t socketType) {
    _listenerToc(bytes, socketType);
}

void MainLua::HeartBeatToc(std::span<const std::uint8_t> bytes, std::uint8_t socketType) {
    _heartToc(bytes, socketType);
}

void MainLua::AndroidCallBack(std::string_view param) { _androidCallBack(param); }

void MainLua::IosCallBack(std::string_view param) { _iosCallBack(param); }

void MainLua::LuaAlertFunc(int type) { _luaAlert(type); }

// Runs at quit and again from OnDestroy, so the scripts' DestroyGame must cope with a second call.
// After the VM is disposed it does nothing.
void MainLua::DestroyGame() {
    if (_luaEnv) _luaEnv->Global<void()>("DestroyGame")();
}

void MainLua::OnDestroy() {
    s_hostDestroyed = true;
    Unregister();
    luaOnDestroy();
    luaOnDestroy = {};
    _updateD = {};
    _lateUpdateD = {};
    _listenerToc = {};
    _heartToc = {};
    _androidCallBack = {};
    _iosCallBack = {};
    _appPauseCallBack = {};
    _luaAlert = {};
    DestroyGame();
    // Loads finishing later must not call into a VM that is gone.
    if (ResourceManager::Exists()) ResourceManager::Instance()->ClearLuaCallBack();
    ResourceManager::LuaAlert = nullptr;
    Client::CProto::ListenerToc = nullptr;
    Client::CProto::HeartToc = nullptr;
    AndroidActionHandler::LuaCallBack = nullptr;
    IosActionHandler::LuaCallBack = nullptr;
    Log::Debug("MainLua: the VM held {0} bytes at its end (at most {1})", static_cast<long long>(_luaEnv->memoryBytes()),
               static_cast<long long>(_luaEnv->peakMemoryBytes()));
    if (HandOverToMonitor) HandOverToMonitor(sceneObject(), nullptr);
    // The VM itself goes with the host's memory: this may run inside a call into it
    // (a script that destroyed the host), and the engine frees the host only once
    // that call has returned.
}

}  // namespace moon
