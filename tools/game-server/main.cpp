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
    bool help = false;
};

std::string Usage() {
    return "usage: game-server [--port N] [--script FILE] [--gateway-port N] [--threads N] [--log]\n"
           "                   [--exit-on-stdin-eof]\n"
           "  --port               the game port on 127.0.0.1, 0 = any free port (default 0)\n"
           "  --script             the JSON script of answers and faults (default: echo every message)\n"
           "  --gateway-port       also listen for the gateway step on this port (0 = any free port)\n"
           "  --threads            threads serving connections (default: one per core)\n"
           "  --log                print one line per event\n"
           "  --exit-on-stdin-eof  stop when stdin ends, as well as on SIGINT and SIGTERM\n";
}

constexpr moon::CommandLineFlag FLAGS[] = {{"--port"},         {"--script"},
                                           {"--gateway-port"}, {"--threads"},
                                           {"--log", false},   {"--exit-on-stdin-eof", false},
                                           {"--help", false}};

std::expected<ServeCommand, std::string> Parse(int argc, char** argv) {
    auto line = moon::CommandLine::Parse(argc, argv, FLAGS);
    if (!line) return std::unexpected(line.error());
    ServeCommand command;
    command.help = line->Has("--help");
    if (command.help) return command;
    command.log = line->Has("--log");
    command.exitOnStdinEof = line->Has("--exit-on-stdin-eof");
    auto port = line->Number("--port", 0, 0, 65535);
    if (!port) return std::unexpected(port.error());
    command.server.port = *port;
    if (line->Has("--gateway-port")) {
        auto gateway = line->Number("--gateway-port", 0, 0, 65535);
        if (!gateway) return std::unexpected(gateway.error());
        command.server.gatewayPort = *gateway;
    }
    auto threads = line->Number("--threads", 0, 1, 1024);
    if (!threads) return std::unexpected(threads.error());
    command.server.threads = *threads;
    if (line->Has("--script")) {
        auto script = moon::tools::game::LoadGameScript(line->Value("--script"));
        if (!script) return std::unexpected(script.error());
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
    if (!line) {
        std::cerr << "game-server: " << line.error() << "\n" << Usage();
        return 2;
    }
    if (line->help) {
        std::cout << Usage();
        return 0;
    }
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
