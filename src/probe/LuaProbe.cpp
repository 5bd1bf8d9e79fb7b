/*
 * Runs the main-thread side of the monitor. The first update installs the log hook, prepares the
 * log file, makes the token and starts the server thread; every update then takes at most one
 * queued run and sends its reply. Log lines go through RelayLog to the connected tools, or into a
 * short-lived cache while there are none. Stopping joins the server thread before the state it
 * uses is torn down.
 */
#include "probe/LuaProbe.h"

#include <chrono>

#include "common/BuildConfig.h"
#include "common/GameDefine.h"
#include "engine/Clock.h"
#include "engine/Console.h"
#include "engine/Device.h"
#include "engine/Engine.h"
#include "engine/Paths.h"
#include "probe/LogRelay.h"
#include "probe/ProbeConfig.h"
#include "probe/ProbeWire.h"
#include "probe/detail/UpgradeGate.h"

namespace moon {

namespace {

std::int64_t NowMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(Clock::Current().Now().time_since_epoch()).count();
}

std::string DeviceTypeName(DeviceType type) {
    switch (type) {
    case DeviceType::Handheld: return "Handheld";
    case DeviceType::Console: return "Console";
    case DeviceType::Desktop: return "Desktop";
    default: return "Unknown";
    }
}

// A tool as the relay sees it at one moment: what it wants and where it is.
struct ToolSnapshot {
    std::optional<std::string> logMode;
    std::shared_ptr<probe::detail::WebSocketConnection> connection;
};

// Copies modes and connections under the table's lock, so the sending happens after it is
// released. Locking the weak pointer skips tools whose connection has gone and keeps the others
// alive until the sends are done.
std::vector<ToolSnapshot> ConnectedTools() {
    return LuaProbe::clientControllers.With([](auto& controllers) {
        std::vector<ToolSnapshot> tools;
        for (const auto& [id, controller] : controllers) {
            if (auto connection = controller->session.lock()) tools.push_back({controller->logMode, connection});
        }
        return tools;
    });
}

void SendLog(const ToolSnapshot& tool, std::string_view prefix, std::string_view entry) {
    if (probe::Relays(tool.logMode, prefix)) tool.connection->Send(std::string(prefix) + std::string(entry));
}

}  // namespace

void LuaProbe::Update() {
    if (!m_updated) {
        // Set before the attempt, so a start refused for a disabled probe, an empty key or a
        // missing token is not retried on later frames.
        m_updated = true;
        FirstUpdate();
    }
    RunQueued();
}

void LuaProbe::FirstUpdate() {
    if (!isEnable) return;
    if (key.empty()) {
        Console::Write(ConsoleKind::Error, "LuaProbe：密钥不能为空");
        return;
    }
    // Goes through a handle rather than a bare this, because the hook is static and could be
    // called when the component is no longer there.
    LuaProbeLogFun = [self = Handle<LuaProbe>(this)](std::string_view prefix, std::string_view text) {
        if (LuaProbe* probe = self.get()) probe->RelayLog(prefix, text);
    };
    startTime = NowMilliseconds();
    const DeviceDescription& device = Device::Info();
    productName = GameDefine::GameName;
    deviceType = DeviceTypeName(device.deviceType);
    deviceName = device.deviceName;
    deviceModel = device.deviceModel;
    // The desktop's application data path is the package itself, so the file goes where
    // the phone builds keep it: under the persistent data path.
    cacheLogPath = Paths::PersistentDataPath() + ProbeLogFile::FILE_NAME;
    m_logFile = ProbeLogFile(cacheLogPath);
    if (isCacheLog) m_logFile.Prepare(cacheSize);

    m_token = probe::detail::NewAccessToken();
    if (m_token.empty()) {
        Console::Write(ConsoleKind::Error, "LuaProbe：系统随机源不可用，无法生成访问令牌");
        return;
    }
    ServerSettings settings{hostName,
                            port,
                            maxPort,
                            isStealth,
                            ProbeConfig::RegistryCheckUrl(),
                            ProbeConfig::DiscoveryHost(),
                            ProbeConfig::AllowedOrigins(),
                            ProbeConfig::AllowedHosts(),
                            {ProbeConfig::AnnounceUrl(), {}, 0, deviceType, deviceName, deviceModel, projectName, key,
                             BuildConfig::Get().platform, m_token}};
    // The thread gets its own settings, so later changes to the fields don't race with it, and the
    // current engine is looked up here on the main thread. It also holds a bare this, which is why
    // Stop must join it before the component goes.
    m_serverThread = std::thread([this, settings = std::move(settings), &engine = Engine::Current()]() mutable {
        ServeOn(std::move(settings), engine);
    });
}

// Without a run function the queue is left untouched. The run is moved out under the lock and
// executed after it, so connection threads can go on queueing while Lua works.
void LuaProbe::RunQueued() {
    if (!LuaProbeRunFun) return;
    std::optional<Session> run = queue.With([](auto& runs) -> std::optional<Session> {
        if (runs.empty()) return std::nullopt;
        Session next = std::move(runs.front());
        runs.pop_front();
        return next;
    });
    if (!run) return;
    std::string reply = LuaProbeRunFun(*run) + std::string(probe::DELIMITER);
    // The session is read under the table's lock because destroy() resets it there. If the tool
    // left during the run, the reply is dropped.
    auto connection = clientControllers.With([&](auto&) { return run->clientController->session.lock(); });
    if (connection) connection->Send(std::move(reply));
}

void LuaProbe::RelayLog(std::string_view prefix, std::string_view text) {
    // The delimiter is added once here, so the file, the tools and the cache all get the same
    // text.
    std::string entry = std::string(text) + std::string(probe::DELIMITER);
    if (isCacheLog && isInternalNetwork) m_logFile.Append(prefix, entry);
    auto tools = ConnectedTools();
    if (!tools.empty()) {
        for (const auto& tool : tools) {
            // The exchange empties the cache, so the first tool in id order gets the held lines,
            // ahead of the new one, and the tools after it find none.
            auto cached = logCache.With([](auto& lines) { return std::exchange(lines, {}); });
            for (const auto& line : cached) SendLog(tool, line.type, line.log);
            SendLog(tool, prefix, entry);
        }
    } else if (NowMilliseconds() - startTime < cacheTime) {
        logCache.With([&](auto& lines) { lines.push_back({std::string(prefix), std::move(entry)}); });
    }
}

void LuaProbe::TurnOff() {
    isInternalNetwork = false;
    LuaProbeLogFun = nullptr;
    logCache.With([](auto& lines) { lines.clear(); });
    m_logFile.Release();
}

void LuaProbe::OnApplicationQuit() { Stop(); }

void LuaProbe::OnDestroy() {
    // Comes first because connection threads call LuaProbeLogSetting without a lock; it may be
    // cleared only once the server has ended.
    Stop();
    LuaProbeRunFun = nullptr;
    LuaProbeLogFun = nullptr;
    LuaProbeLogSetting = nullptr;
    clientControllers.With([](auto& controllers) {
        for (auto& [id, controller] : controllers) controller->destroy();
        controllers.clear();
    });
    queue.With([](auto& runs) { runs.clear(); });
    logCache.With([](auto& lines) { lines.clear(); });
}

void LuaProbe::Stop() {
    {
        // The lock covers just the flag and the stop call. Keeping it through the join could
        // deadlock, as the server thread takes the same mutex.
        std::lock_guard lock(m_serverMutex);
        m_stopping = true;
        if (m_server) m_server->Stop();
    }
    // Makes a second call harmless: after quitting, OnDestroy finds the thread already joined and
    // returns here.
    if (!m_serverThread.joinable()) return;
    m_serverThread.join();
    m_announcer.Stop();
    // Needs no lock, since the other thread that used m_server has been joined.
    m_server.reset();
    m_servingPort = 0;
    m_logFile.Release();
    Console::Write(ConsoleKind::Log, "LuaProbe：销毁线程");
}

}  // namespace moon
