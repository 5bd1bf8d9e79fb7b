// probe-client: the developers' end of the remote Lua monitor. `run FILE` pushes a file
// (in pieces when large) as the monitor's test code and prints the reply; `logs` prints
// the relayed log lines until interrupted or the monitor goes. The monitor prints the
// address and the access token on the client's console when it starts.
#include <atomic>
#include <cstdio>
#include <expected>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

#include "common/CommandLine.h"
#include "probe-client/ProbeClient.h"
#include "shared/StopSignals.h"

namespace {

using moon::tools::ProbeClient;

constexpr int EXIT_FAILED = 1;
constexpr int MAX_PIECE = static_cast<int>(moon::probe::MAX_PIECE_SIZE);

// What the command line asks for: one of the two commands and its options.
struct ProbeCommand {
    std::string url;
    std::string token;
    int timeoutMs = 10'000;
    bool run = false;  // run FILE; otherwise logs
    std::string file;
    std::string as;  // the path FILE is sent under: FILE unless --as names another
    int piece = MAX_PIECE;
    std::string mode = "012";
};

// The command, or the status to exit with at once.
std::expected<ProbeCommand, int> Parse(int argc, char** argv) {
    moon::CommandLine line("probe-client", "Pushes Lua code into a running client's remote Lua monitor and prints\n"
                                           "the reply, or prints the log lines it relays.");
    CLI::App& app = line.app();
    // The connection's options may follow the command too.
    app.fallthrough();
    app.require_subcommand(1);
    ProbeCommand command;
    app.add_option("--url", command.url, "the monitor's address")->type_name("ws://HOST:PORT/lua")->required();
    app.add_option("--token", command.token, "the access token the client printed when the monitor started");
    moon::AddNumber(app, "--timeout", command.timeoutMs, 1, 3'600'000,
                    "the wait in milliseconds for the connection, each acknowledgement\n"
                    "and the reply (default 10000)");
    CLI::App* run = app.add_subcommand("run", "pushes FILE as test code and prints the reply; the monitor\n"
                                              "runs a file whose path ends in @test.lua");
    run->add_option("FILE", command.file, "the Lua file to push")->required();
    run->add_option("--as", command.as, "the path FILE is sent under (default FILE)")->type_name("PATH");
    moon::AddNumber(*run, "--piece", command.piece, 1, MAX_PIECE,
                    "pieces of at most N bytes (default the largest that fit)");
    CLI::App* logs = app.add_subcommand("logs", "prints the relayed log lines until interrupted or the monitor goes");
    logs->add_option("--mode", command.mode, "the kinds of line: 0 errors, 1 warnings, 2 information (default 012)")
        ->type_name("DIGITS");
    if (auto exit = line.Parse(argc, argv)) return std::unexpected(*exit);
    command.run = run->parsed();
    if (command.as.empty()) command.as = command.file;
    return command;
}

// The line without its delimiter, as a person reads it.
std::string_view Shown(std::string_view line) {
    if (line.ends_with(moon::probe::DELIMITER)) line.remove_suffix(moon::probe::DELIMITER.size());
    return line;
}

int RunFile(ProbeClient& client, const ProbeCommand& command, std::chrono::milliseconds timeout) {
    std::ifstream in(command.file, std::ios::binary);
    if (!in) {
        std::cerr << "probe-client: cannot read " << command.file << "\n";
        return EXIT_FAILED;
    }
    std::string code((std::istreambuf_iterator<char>(in)), {});
    if (auto sent = client.SendTask(moon::probe::COMMAND_SEND_FILE, command.as, code,
                                    static_cast<std::size_t>(command.piece));
        !sent) {
        std::cerr << "probe-client: " << sent.error() << "\n";
        return EXIT_FAILED;
    }
    for (;;) {
        auto line = client.NextLine(timeout);
        if (!line) {
            std::cerr << "probe-client: " << line.error() << "\n";
            return EXIT_FAILED;
        }
        bool reply = line->starts_with(moon::probe::PREFIX_RESULT) || line->starts_with(moon::probe::PREFIX_FAILED);
        std::cout << Shown(*line) << std::endl;
        if (reply) return line->starts_with(moon::probe::PREFIX_RESULT) ? 0 : EXIT_FAILED;
    }
}

// Set by the detached waiter thread and read by the loop in FollowLogs, hence atomic.
std::atomic<bool> g_stopRequested{false};

int FollowLogs(ProbeClient& client, const ProbeCommand& command, moon::tools::StopSignals& stop) {
    if (auto set = client.SetLogMode(command.mode); !set) {
        std::cerr << "probe-client: " << set.error() << "\n";
        return EXIT_FAILED;
    }
    // The signal waiter outlives the loop when the monitor goes first; the process ends
    // with it still waiting.
    std::thread([&stop] {
        stop.Wait();
        g_stopRequested = true;
    }).detach();
    while (!g_stopRequested) {
        auto line = client.NextLine(std::chrono::milliseconds(100));
        if (line) {
            std::cout << Shown(*line) << std::endl;
        } else if (client.closed()) {
            std::cerr << "probe-client: " << line.error() << "\n";
            return 0;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    auto command = Parse(argc, argv);
    if (!command) return command.error();
    // Before any thread starts, so the signals reach only the waiter.
    moon::tools::StopSignals stop;
    std::chrono::milliseconds wait(command->timeoutMs);
    auto client = ProbeClient::Connect({.url = command->url, .token = command->token, .timeout = wait});
    if (!client) {
        std::cerr << "probe-client: cannot connect: " << client.error() << "\n";
        return EXIT_FAILED;
    }
    return command->run ? RunFile(**client, *command, wait) : FollowLogs(**client, *command, stop);
}
