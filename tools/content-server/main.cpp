// content-server: serves a content root on 127.0.0.1 until SIGINT or SIGTERM. The first
// line on stdout names the port, so a script can start it with --port 0 and read where
// it listens.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <expected>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include <pthread.h>

#include "content-server/ContentServer.h"

namespace {

using moon::tools::ContentServer;
using moon::tools::ContentServerOptions;
using moon::tools::ServedRequest;

struct CommandLine {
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

std::expected<CommandLine, std::string> Parse(int argc, char** argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        std::string_view flag = argv[i];
        if (flag == "--help") {
            line.help = true;
            return line;
        }
        if (flag == "--log") {
            line.log = true;
            continue;
        }
        if (i + 1 >= argc) return std::unexpected(std::string(flag) + " needs a value");
        std::string_view value = argv[++i];
        if (flag == "--root") {
            line.server.root = value;
        } else if (flag == "--port") {
            int port = -1;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
            if (ec != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535) {
                return std::unexpected("--port needs a number from 0 to 65535, not '" + std::string(value) + "'");
            }
            line.server.port = port;
        } else if (flag == "--main-prefix") {
            line.server.mainPrefix = value;
        } else if (flag == "--backup-prefix") {
            line.server.backupPrefix = value;
        } else {
            return std::unexpected("unknown option " + std::string(flag));
        }
    }
    if (line.server.root.empty()) return std::unexpected("--root is required");
    return line;
}

// Worker threads call this at once; each line is written whole.
void PrintServed(const ServedRequest& served) {
    std::ostringstream line;
    line << served.method << ' ' << moon::tools::ToString(served.prefix) << ' ' << served.path;
    if (!served.query.empty()) line << '?' << served.query;
    line << ' ' << served.status << ' ' << served.bytesSent << '\n';
    std::string text = line.str();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    auto line = Parse(argc, argv);
    if (!line) {
        std::cerr << "content-server: " << line.error() << "\n" << Usage();
        return 2;
    }
    if (line->help) {
        std::cout << Usage();
        return 0;
    }
    if (line->log) line->server.onServed = PrintServed;

    // The signals are taken by sigwait below; blocked before any thread starts, so no
    // worker thread receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::string backupPrefix = line->server.backupPrefix;
    ContentServer server(std::move(line->server));
    auto port = server.Start();
    if (!port) {
        std::cerr << "content-server: " << port.error() << "\n";
        return 1;
    }
    std::cout << "content-server: serving " << server.root().string() << " at " << server.mainUrl() << " (backup "
              << backupPrefix << ")" << std::endl;

    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
    return 0;
}
