#pragma once
// The command line of each of the runtime's programs (the client and its tools), read by
// CLI11. A program declares its options, arguments and subcommands on app(); Parse gives
// every program the same answers to what is not its own work:
//   --help      the options and subcommands (of the subcommand given, if any), on stdout, exit 0
//   --version   "<program> <the project's version>", on stdout, exit 0
//   a usage error (an unknown option or command, a missing or empty value, a required
//   option left out, a number out of its range):
//               "<program>: <message>" and "Run with --help for more information." on
//               stderr, exit EXIT_USAGE
// No option or argument takes an empty value. Main thread, once per run.
//
//   moon::CommandLine line("content-server", "Serves a content root on 127.0.0.1.");
//   line.app().add_option("--root", root, "the content root to serve")->required();
//   moon::AddNumber(line.app(), "--port", port, 0, 65535, "the port, 0 = any free port");
//   if (auto exit = line.Parse(argc, argv)) return *exit;

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

namespace moon {

inline constexpr int EXIT_USAGE = 2;

class CommandLine {
public:
    // Prints to std::cout and std::cerr.
    CommandLine(std::string program, std::string description);
    CommandLine(std::string program, std::string description, std::ostream& out, std::ostream& err);

    [[nodiscard]] CLI::App& app() { return m_app; }

    // Nothing when the program is to run; otherwise the status to exit with, once the
    // help, the version or the usage error is printed.
    [[nodiscard]] std::optional<int> Parse(int argc, const char* const* argv);
    // A usage error only the program sees once the line is parsed (a file an option names
    // is malformed), printed as Parse prints its own; answers EXIT_USAGE.
    int UsageError(std::string_view message) const;

    // For a program whose --version names a value of its own (the packer's content
    // version): --version alone prints the version, --version V sets `value`.
    CLI::Option* AddVersionWithValue(std::string& value, std::string description);

private:
    std::string m_program;
    std::ostream& m_out;
    std::ostream& m_err;
    CLI::App m_app;
};

// A whole number from `min` to `max` (an option or an argument); anything else is refused
// with a message naming it.
CLI::Option* AddNumber(CLI::App& app, std::string name, int& value, int min, int max, std::string description);

}  // namespace moon
