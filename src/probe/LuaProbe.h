#pragma once
// The remote Lua monitor: a developer tool inside the client. On the developers' own
// network it serves WebSocket connections on "/lua", announces the device to the
// developers' registry, relays the client's log lines to the connected tools and runs
// the Lua test code they push, answering with the results. LuaProbeManager adds it to
// the Lua host's object and sets it up; scripts may adjust its settings before the next
// frame.
//
// Its first update (with isEnable set and a key) makes this start's access token and
// starts the server thread with a copy of the settings: the registry check, the first
// free port from `port` below `maxPort`, the announcements (unless isStealth), then the
// connections until the component goes. The connection threads assemble tasks and
// queue runs; the main thread runs one queued run a frame in the game's Lua
// environment, relays log lines and writes the log file. The tables shared between them
// (clientControllers, queue, logCache) each have their own lock, held for one operation.
// Destroying the component (or quitting) stops the server, the announcements and the
// server thread before it returns.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/Component.h"
#include "probe/ClientController.h"
#include "probe/LogCache.h"
#include "probe/ProbeLogFile.h"
#include "probe/Registry.h"
#include "probe/Session.h"
#include "probe/detail/Guarded.h"
#include "probe/detail/WebSocketServer.h"

namespace moon {

class Engine;

class LuaProbe final : public Component {
public:
    // Settings (scripts may change them until the first update) and state.
    std::string hostName = "127.0.0.1";
    std::int32_t port = 51996;
    std::int32_t maxPort = 52026;
    std::string projectName = "Name";
    std::string key = "projectKey";
    bool isStealth = false;
    bool isEnable = false;
    bool isCacheLog = false;
    bool isInternalNetwork = true;
    std::int32_t cacheTime = 8000;
    std::int64_t cacheSize = 524288;
    std::string cacheLogPath;
    std::int64_t startTime = 0;
    std::string deviceName;
    std::string deviceModel;
    std::string deviceType;
    std::string productName;
    std::string localIp;
    std::string pulseUrl;

    // ---- Shared by every thread of the monitor (one set per program) -----------------
    using ClientControllers = std::map<std::string, std::shared_ptr<ClientController>>;
    static inline probe::detail::Guarded<ClientControllers> clientControllers;
    static inline probe::detail::Guarded<std::deque<Session>> queue;
    static inline probe::detail::Guarded<std::vector<LogCache>> logCache;

    // Runs a queued run and answers the reply. Main thread.
    using RunFun = std::function<std::string(const Session&)>;
    static inline RunFun LuaProbeRunFun;
    // Relays one main-thread log line (prefix, text). Main thread.
    using LogFun = std::function<void(std::string_view prefix, std::string_view text)>;
    static inline LogFun LuaProbeLogFun;
    // Applies a tool's setting (name, value); called on connection threads. Installed
    // before the server thread starts and removed after it has ended, so it needs no lock.
    using LogSetting = std::function<void(std::string_view setting, std::string_view value)>;
    static inline LogSetting LuaProbeLogSetting;

    // The port being served, 0 until the server has started; any thread.
    [[nodiscard]] int servingPort() const { return m_servingPort; }
    // This start's access token, made on the first update; empty before.
    [[nodiscard]] const std::string& accessToken() const { return m_token; }

protected:
    void Update() override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

private:
    // What the server thread works with, copied on the main thread at the first update.
    struct ServerSettings {
        std::string hostName;
        int port = 0;
        int maxPort = 0;
        bool isStealth = false;
        std::string registryCheckUrl, discoveryHost;
        std::vector<std::string> allowedOrigins, allowedHosts;
        probe::PulseFields pulse;
    };

    void FirstUpdate();
    void RunQueued();
    void RelayLog(std::string_view prefix, std::string_view text);
    void ServeOn(ServerSettings settings, Engine& engine);
    [[nodiscard]] bool Stopping();
    // The registry check failed: the monitor stays off.
    void TurnOff();
    void Stop();

    bool m_updated = false;
    std::string m_token;
    ProbeLogFile m_logFile;
    std::thread m_serverThread;
    probe::Announcer m_announcer;
    std::atomic<int> m_servingPort{0};
    std::mutex m_serverMutex;  // m_server and m_stopping, between the main and the server thread
    std::unique_ptr<probe::detail::WebSocketServer> m_server;
    bool m_stopping = false;
};

}  // namespace moon
