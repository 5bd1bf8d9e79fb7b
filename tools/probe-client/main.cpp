// probe-client: the developers' end of the remote Lua monitor. `run FILE` pushes a file
// (in pieces when large) as the monitor's test code and prints the reply; `logs` prints
// the relayed log lines until interrupted or the monitor goes. The monitor prints the
// address and the access token on the client's console when it starts.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/CommandLine.h"
#include "probe-client/ProbeClient.h"
#include "shared/StopSignals.h"

namespace {

using moon::tools::ProbeClient;

// Covers what goes wrong after the command line is accepted, such as an unreadable file, a lost
// connection or a failure reply; a rejected command line gives EXIT_USAGE instead.
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

std::string Usage() {
    return "usage: probe-client --url ws://HOST:PORT/lua --token TOKEN COMMAND\n"
           "  run FILE [--as PATH] [--piece N]\n"
           "                 pushes FILE as test code and prints the reply; the monitor runs a file\n"
           "                 whose path ends in @test.lua (--as gives the path it is sent under,\n"
           "                 default FILE); pieces of at most N bytes (default the largest that fit)\n"
           "  logs [--mode DIGITS]\n"
           "                 prints the relayed log lines until interrupted: 0 errors, 1 warnings,\n"
           "                 2 information (default 012)\n"
           "  --timeout MS   the wait for the connection, each acknowledgement and the reply\n"
           "                 (default 10000)\n";
}

// Split has its own test for --help as the one flag without a value, so another such flag must be
// added there too.
constexpr moon::CommandLineFlag FLAGS[] = {{"--url"},  {"--token"}, {"--as"},         {"--piece"},
                                           {"--mode"}, {"--timeout"}, {"--help", false}};

// The words that are not options (the command and its file), and the options.
struct Words {
    // The command comes first, then its file.
    std::vector<std::string> positional;
    moon::CommandLine options;
};

std::expected<Words, std::string> Split(int argc, char** argv) {
    Words words;
    std::vector<char*> flags{argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i];
        if (!word.starts_with("--")) {
            words.positional.emplace_back(word);
            continue;
        }
        flags.push_back(argv[i]);
        bool takesValue = word != "--help";
        // The next word is taken unexamined, so a value may itself begin with "--". An option at
        // the very end goes in alone, and Parse decides what that means.
        if (takesValue && i + 1 < argc) flags.push_back(argv[++i]);
    }
    auto options = moon::CommandLine::Parse(static_cast<int>(flags.size()), flags.data(), FLAGS);
    if (!options) return std::unexpected(options.error());
    words.options = std::move(*options);
    return words;
}

// The line without its delimiter, as a person reads it.
std::string_view Shown(std::string_view line) {
    if (line.ends_with(moon::probe::DELIMITER)) line.remove_suffix(moon::probe::DELIMITER.size());
    return line;
}

// Sends the file, then prints incoming lines up to and including the reply. The exit code is 0
// only when that reply starts with PREFIX_RESULT.
int RunFile(ProbeClient& client, const Words& words, std::chrono::milliseconds timeout) {
    if (words.positional.size() != 2) {
        std::cerr << "probe-client: run takes one FILE\n" << Usage();
        return EXIT_USAGE;
    }
    const std::string& file = words.positional[1];
    // Binary mode sends the bytes as they are on disk.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "probe-client: cannot read " << file << "\n";
        return EXIT_FAILED;
    }
    // The braces make the end-of-stream iterator, so an empty file gives an empty string and is
    // still sent.
    std::string code((std::istreambuf_iterator<char>(in)), {});
    auto piece = words.options.Number("--piece", static_cast<int>(moon::probe::MAX_PIECE_SIZE), 1,
                                      static_cast<int>(moon::probe::MAX_PIECE_SIZE));
    if (!piece) {
        std::cerr << "probe-client: " << piece.error() << "\n";
        return EXIT_USAGE;
    }
    std::string path = words.options.Value("--as", file);
    if (auto sent = client.SendTask(moon::probe::COMMAND_SEND_FILE, path, code, static_cast<std::size_t>(*piece));
        !sent) {
        std::cerr << "probe-client: " << sent.error() << "\n";
        return EXIT_FAILED;
    }
    // Log lines may arrive before the reply, so one read is not enough. Each pass starts a new
    // timeout: with 10000 ms, a line every 5 seconds keeps the loop going for longer than 10
    // seconds in total.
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

// Sets the log mode, then polls for lines while a separate thread waits for the stop signal.
int FollowLogs(ProbeClient& client, const Words& words, moon::tools::StopSignals& stop) {
    if (auto set = client.SetLogMode(words.options.Value("--mode", "012")); !set) {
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
        // The short wait lets the loop look at g_stopRequested again within about 100 ms when no
        // line comes. It is separate from --timeout.
        auto line = client.NextLine(std::chrono::milliseconds(100));
        if (line) {
            std::cout << Shown(*line) << std::endl;
        } else if (client.closed()) {
            std::cerr << "probe-client: " << line.error() << "\n";
            // The monitor going away is an ordinary end for logs, so the reason is printed but the
            // exit code is 0.
            return 0;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    auto words = Split(argc, argv);
    if (!words) {
        std::cerr << "probe-client: " << words.error() << "\n" << Usage();
        return EXIT_USAGE;
    }
    // Tested before the command and --url, so --help works on its own.
    if (words->options.Has("--help")) {
        std::cout << Usage();
        return 0;
    }
    std::string command = words->positional.empty() ? std::string() : words->positional.front();
    if (command != "run" && command != "logs") {
        std::cerr << "probe-client: " << (command.empty() ? "no command" : "unknown command " + command) << "\n"
                  << Usage();
        return EXIT_USAGE;
    }
    // The range is 1 ms to one hour.
    auto timeout = words->options.Number("--timeout", 10'000, 1, 3'600'000);
    if (!timeout) {
        std::cerr << "probe-client: " << timeout.error() << "\n";
        return EXIT_USAGE;
    }
    if (!words->options.Has("--url")) {
        std::cerr << "probe-client: --url is required\n" << Usage();
        return EXIT_USAGE;
    }
    // Before any thread starts, so the signals reach only the waiter.
    moon::tools::StopSignals stop;
    std::chrono::milliseconds wait(*timeout);
    // The same wait bounds the connection here and, for run, each line RunFile waits for.
    auto client = ProbeClient::Connect(
        {.url = words->options.Value("--url"), .token = words->options.Value("--token"), .timeout = wait});
    if (!client) {
        std::cerr << "probe-client: cannot connect: " << client.error() << "\n";
        return EXIT_FAILED;
    }
    return command == "run" ? RunFile(**client, *words, wait) : FollowLogs(**client, *words, stop);
}
