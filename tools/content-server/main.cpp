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
};

// The command, or the status to exit with at once.
std::expected<ServeCommand, int> Parse(int argc, char** argv) {
    moon::CommandLine line("content-server",
                           "Serves a content root on 127.0.0.1 under a main and a backup prefix, with a request log.");
    CLI::App& app = line.app();
    ServeCommand command;
    app.add_option("--root", command.server.root, "the content root to serve")->type_name("DIR")->required();
    moon::AddNumber(app, "--port", command.server.port, 0, 65535,
                    "the port on 127.0.0.1, 0 = any free port (default 0)");
    app.add_option("--main-prefix", command.server.mainPrefix, "the main path prefix (default /cdnres/)");
    app.add_option("--backup-prefix", command.server.backupPrefix, "the backup path prefix (default /cdnres-bak/)");
    app.add_flag("--log", command.log, "print one line per answered request");
    if (auto exit = line.Parse(argc, argv)) return std::unexpected(*exit);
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
    if (!line) return line.error();
    if (line->log) line->server.onServed = PrintServed;

    moon::tools::StopSignals stop;
    std::string backupPrefix = line->server.backupPrefix;
    ContentServer server(std::move(line->server));
    auto port = server.Start();
    if (!port) {
        std::cerr << "content-server: " << port.error() << "\n";
        return 1;
    }
    std::cout << "content-server: serving " << server.root().string() << " at " << server.mainUrl() << " (backup "
              << backupPrefix << ")" << std::endl;

    stop.Wait();
    server.Stop();
    return 0;
}
