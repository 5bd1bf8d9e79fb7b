// The monitor's server thread: the registry check, the first port that starts, the
// announcements, then the connections until the component stops the server.
#include "engine/Console.h"
#include "engine/Engine.h"
#include "probe/LocalIp.h"
#include "probe/LuaProbe.h"
#include "probe/ProbeWire.h"
#include "probe/WSLua.h"
#include "probe/detail/UpgradeGate.h"

namespace moon {

namespace {

bool IsWildcard(std::string_view host) { return host == "0.0.0.0" || host == "::"; }

bool IsLoopback(std::string_view host) { return host == "127.0.0.1" || host == "::1" || host == "localhost"; }

// Where a tool reaches the monitor: the local address when it listens on all of them,
// else the one address it listens on (announcing the network address of a monitor that
// only listens on the loopback would send every tool to a closed port).
std::string ReachableAddress(const std::string& hostName, const std::string& localIp) {
    return IsWildcard(hostName) ? localIp : hostName;
}

// The names a tool's Host header may give: the addresses the monitor is reached by, the
// loopback names when it listens there, and the configured names.
std::vector<std::string> HostNames(const std::string& hostName, const std::string& localIp,
                                   const std::vector<std::string>& configured) {
    std::vector<std::string> names = configured;
    if (!IsWildcard(hostName)) names.push_back(hostName);
    if (!localIp.empty() && IsWildcard(hostName)) names.push_back(localIp);
    if (IsWildcard(hostName) || IsLoopback(hostName)) {
        for (const char* loopback : {"127.0.0.1", "::1", "localhost"}) names.emplace_back(loopback);
    }
    return names;
}

}  // namespace

bool LuaProbe::Stopping() {
    std::lock_guard lock(m_serverMutex);
    return m_stopping;
}

void LuaProbe::ServeOn(ServerSettings settings, Engine& engine) {
    Handle<LuaProbe> self(this);
    if (!probe::RegistryGet(settings.registryCheckUrl)) {
        engine.Post([self] {
            if (LuaProbe* probe = self.get()) probe->TurnOff();
        });
        return;
    }
    for (int candidate = settings.port; candidate < settings.maxPort && !Stopping(); ++candidate) {
        std::string ip = probe::DiscoverLocalIp(settings.discoveryHost);
        auto gate = std::make_shared<probe::detail::UpgradeGate>(probe::detail::UpgradeGateOptions{
            "/lua", m_token, settings.allowedOrigins, HostNames(settings.hostName, ip, settings.allowedHosts)});
        auto server = probe::detail::WebSocketServer::Listen({
            .host = settings.hostName,
            .port = candidate,
            .maxMessageSize = probe::MAX_MESSAGE_SIZE,
            .admit = [gate](const probe::detail::UpgradeRequest& request) { return gate->Check(request); },
            .handlerFor = [](std::shared_ptr<probe::detail::WebSocketConnection> connection)
                -> std::unique_ptr<probe::detail::WebSocketHandler> { return std::make_unique<WSLua>(connection); },
            .onRefused =
                [](const probe::detail::UpgradeRequest& request, const probe::detail::Refusal& refusal) {
                    Console::Write(ConsoleKind::Warning,
                                   "LuaProbe：拒绝连接 -> " + request.remote + "：" + refusal.reason);
                },
        });
        if (!server) {
            Console::Write(ConsoleKind::Warning, "LuaProbe：出错了！ -> " + server.error());
            continue;
        }
        probe::detail::WebSocketServer* serving = server->get();
        {
            std::lock_guard lock(m_serverMutex);
            if (m_stopping) return;
            m_server = std::move(*server);
        }
        std::string address = ReachableAddress(settings.hostName, ip);
        int servingPort = serving->port();
        m_servingPort = servingPort;
        Console::Write(ConsoleKind::Log, "LuaProbe：服务启动成功！-> " + address + ":" + std::to_string(servingPort));
        Console::Write(ConsoleKind::Log, "LuaProbe：访问令牌 -> " + m_token);
        settings.pulse.localIp = address;
        settings.pulse.port = servingPort;
        std::string pulse = settings.isStealth ? std::string() : probe::PulseUrl(settings.pulse);
        engine.Post([self, ip, pulse] {
            if (LuaProbe* probe = self.get()) {
                probe->localIp = ip;
                probe->pulseUrl = pulse;
            }
        });
        if (!settings.isStealth) m_announcer.Start(pulse);
        serving->Run();
        return;
    }
}

}  // namespace moon
