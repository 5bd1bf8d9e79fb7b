// content-server: serves a content root on 127.0.0.1 until SIGINT or SIGTERM. The first
// line on stdout names the port, so a script can start it with --port 0 and read where
// it listens.
#include <cstdio>
#include <expected>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "common/CommandLine.h"
#include "content-server/ContentServer.h"
#include "shared/StopSignals.h"

namespace {

using moon::tools::ContentServer;
using moon::tools::ContentServerOptions;
using moon::tools::ServedRequest;

struct ServeCommand {
    ContentServerOptions server;
    bool log = false;
    bool help = false;
};

std::string Usage() {
    return "usage: content-server --root <dir> [--port N] [--main-prefix P] [--backup-prefix P] [--log]\n"
           "  --root           the content root to serve\n"
           "  --port           the port on 127.0.0.1, 0 = any free port (default 0)\n"
           "  --main-prefix    the main path prefix (default /cdnres/)\n"
           "  --backup-prefix  the backup path prefix (default /cdnres-bak/)\n"
           "  --log            print one line per answered request\n";
}

constexpr moon::CommandLineFlag FLAGS[] = {{"--root"},          {"--port"},       {"--main-prefix"},
                                           {"--backup-prefix"}, {"--log", false}, {"--help", false}};

std::expected<ServeCommand, std::string> Parse(int argc, char** argv) {
    auto line = moon::CommandLine::Parse(argc, argv, FLAGS);
    if (!line) return std::unexpected(line.error());
    ServeCommand command;
    command.help = line->Has("--help");
    // Returns before the port and the root are checked, so --help works without --root.
    if (command.help) return command;
    command.log = line->Has("--log");
    command.server.root = line->Value("--root");
    // The option's own default is the fallback, so ContentServerOptions decides what an absent
    // prefix flag means.
    command.server.mainPrefix = line->Value("--main-prefix", command.server.mainPrefix);
    command.server.backupPrefix = line->Value("--backup-prefix", command.server.backupPrefix);
    // The whole port range is allowed, with 0 left for a port the system picks.
    auto port = line->Number("--port", 0, 0, 65535);
    if (!port) return std::unexpected(port.error());
    command.server.port = *port;
    if (command.server.root.empty()) return std::unexpected("--root is required");
    return command;
}

// Worker threads call this at once; each line is written whole.
void PrintServed(const ServedRequest& served) {
    // The line is built in full and handed over in one fwrite, so lines from different workers do
    // not mix. A plain hit reads like "GET main 1.0.0/filelist.txt 200 512"; a request dropped
    // without an answer shows status 0.
    std::ostringstream line;
    line << served.method << ' ' << moon::tools::ToString(served.prefix) << ' ' << served.path;
    if (!served.query.empty()) line << '?' << served.query;
    line << ' ' << served.status << ' ' << served.bytesSent << '\n';
    std::string text = line.str();
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushed per line, as output to a file or pipe would otherwise sit in a buffer.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    auto line = Parse(argc, argv);
    if (!line) {
        std::cerr << "content-server: " << line.error() << "\n" << Usage();
        // 2 marks a bad command line; 1, below, a server that could not start.
        return 2;
    }
    if (line->help) {
        std::cout << Usage();
        return 0;
    }
    if (line->log) line->server.onServed = PrintServed;

    moon::tools::StopSignals stop;
    // Copied now, as the next line moves the options away and the message below still needs the
    // prefix.
    std::string backupPrefix = line->server.backupPrefix;
    ContentServer server(std::move(line->server));
    auto port = server.Start();
    if (!port) {
        std::cerr << "content-server: " << port.error() << "\n";
        return 1;
    }
    // Printed after Start() succeeds, since with port 0 the real port is known only then;
    // std::endl pushes the line out to a waiting script at once.
    std::cout << "content-server: serving " << server.root().string() << " at " << server.mainUrl() << " (backup "
              << backupPrefix << ")" << std::endl;

    stop.Wait();
    server.Stop();
    return 0;
}
