// game-server: the reference peer of the client's game-server protocol, on 127.0.0.1
// until SIGINT or SIGTERM (or, with --exit-on-stdin-eof, until its stdin ends, so a
// test that started it cannot leave it running). The first line on stdout names the
// ports, so a script can start it with --port 0 and read where it listens:
//
//   game-server: listening on 127.0.0.1:40001, gateway 127.0.0.1:40002
//
// With --log every event follows as a line "#<connection> <event> <text>"; without it
// only connections refused for bad input are reported, on stderr. The last line, on
// stop, gives the counters. Exit 2 for a bad command line or script, 1 when the ports
// cannot be bound.
#include <cstdio>
#include <expected>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

#include "common/CommandLine.h"
#include "game-server/GameServer.h"
#include "game-server/Script.h"
#include "shared/StopSignals.h"

namespace {

using moon::tools::game::GameServer;
using moon::tools::game::GameServerOptions;
using moon::tools::game::GameServerStats;
using moon::tools::game::ServerEvent;

struct ServeCommand {
    GameServerOptions server;
    bool log = false;
    bool exitOnStdinEof = false;
};

// The command, or the status to exit with at once.
std::expected<ServeCommand, int> Parse(int argc, char** argv) {
    moon::CommandLine line("game-server", "The reference game server on 127.0.0.1: sessions, reconnects, the gateway\n"
                                          "step, heartbeats, and answers and faults from a JSON script.");
    CLI::App& app = line.app();
    ServeCommand command;
    std::string scriptPath;
    int gatewayPort = 0;
    moon::AddNumber(app, "--port", command.server.port, 0, 65535,
                    "the game port on 127.0.0.1, 0 = any free port (default 0)");
    app.add_option("--script", scriptPath, "the JSON script of answers and faults (default: echo every message)")
        ->type_name("FILE");
    CLI::Option* gateway = moon::AddNumber(app, "--gateway-port", gatewayPort, 0, 65535,
                                           "also listen for the gateway step on this port (0 = any free port)");
    moon::AddNumber(app, "--threads", command.server.threads, 1, 1024,
                    "threads serving connections (default: one per core)");
    app.add_flag("--log", command.log, "print one line per event");
    app.add_flag("--exit-on-stdin-eof", command.exitOnStdinEof,
                 "stop when stdin ends, as well as on SIGINT and SIGTERM");
    if (auto exit = line.Parse(argc, argv)) return std::unexpected(*exit);
    if (gateway->count() > 0) command.server.gatewayPort = gatewayPort;
    if (!scriptPath.empty()) {
        auto script = moon::tools::game::LoadGameScript(scriptPath);
        if (!script) return std::unexpected(line.UsageError(script.error()));
        command.server.script = std::move(*script);
    }
    return command;
}

// Worker threads call this at once; each line is written whole.
void PrintEvent(const ServerEvent& event, std::FILE* to) {
    std::ostringstream line;
    line << '#' << event.connection << ' ' << ToString(event.kind) << ' ' << event.text << '\n';
    std::string text = line.str();
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

std::string StatsLine(const GameServerStats& stats) {
    std::ostringstream line;
    line << "game-server: stats connections=" << stats.connections << " gateway=" << stats.gatewayConnections
         << " sessions=" << stats.sessions << " resumed=" << stats.resumed << " framesIn=" << stats.framesIn
         << " framesOut=" << stats.framesOut << " heartbeats=" << stats.heartbeats << " dropped=" << stats.dropped
         << " refused=" << stats.refused;
    return line.str();
}

}  // namespace

int main(int argc, char** argv) {
    auto line = Parse(argc, argv);
    if (!line) return line.error();
    if (line->log) {
        line->server.onEvent = [](const ServerEvent& event) { PrintEvent(event, stdout); };
        line->server.traffic = true;
    } else {
        line->server.onEvent = [](const ServerEvent& event) {
            if (event.kind == moon::tools::game::EventKind::Refuse) PrintEvent(event, stderr);
        };
    }

    moon::tools::StopSignals stop;
    GameServer server(std::move(line->server));
    auto started = server.Start();
    if (!started) {
        std::cerr << "game-server: " << started.error() << "\n";
        return 1;
    }
    std::cout << "game-server: listening on " << GameServer::HOST << ":" << server.port();
    if (server.gatewayPort() != 0) std::cout << ", gateway " << GameServer::HOST << ":" << server.gatewayPort();
    std::cout << std::endl;

    stop.Wait(line->exitOnStdinEof);
    server.Stop();
    std::cout << StatsLine(server.stats()) << std::endl;
    return 0;
}
