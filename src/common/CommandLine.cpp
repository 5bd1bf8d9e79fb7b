#include "common/CommandLine.h"

#include <cctype>
#include <charconv>
#include <iostream>

namespace moon {

namespace {

constexpr std::string_view HELP_HINT = "Run with --help for more information.";

// What --version prints; MOON_VERSION is the CMake project's version.
std::string VersionText(const std::string& program) { return program + " " + MOON_VERSION; }

// Every value a program takes names something (a file, a folder, a number, an address),
// so an empty one is a mistake on the command line, not a choice.
void RefuseEmptyValues(CLI::App& app) {
    for (CLI::Option* option : app.get_options()) {
        if (option->get_items_expected_min() == 0) continue;  // a flag, or a value it may go without
        option->check([](const std::string& value) { return value.empty() ? "needs a value" : std::string(); });
    }
    for (CLI::App* subcommand : app.get_subcommands([](CLI::App*) { return true; })) RefuseEmptyValues(*subcommand);
}

// The error as a person reads it. Words the line does not know are named one at a time,
// in the order given; CLI11 would list them all, backwards, or report the subcommand it
// misses without the word that stood in its place.
std::string Reason(const CLI::App& app, const CLI::ParseError& error) {
    const std::vector<std::string> unknown = app.remaining(true);
    if (unknown.empty()) return error.what();
    const std::string& word = unknown.front();
    // A single dash before a digit starts a negative number, which arguments may be.
    if (word.size() > 1 && word[0] == '-' && !std::isdigit(static_cast<unsigned char>(word[1]))) {
        return "unknown option " + word;
    }
    const bool awaitsCommand =
        app.get_subcommands().empty() && !app.get_subcommands([](const CLI::App*) { return true; }).empty();
    return (awaitsCommand ? "unknown command " : "unexpected argument ") + word;
}

}  // namespace

CommandLine::CommandLine(std::string program, std::string description)
    : CommandLine(std::move(program), std::move(description), std::cout, std::cerr) {}

CommandLine::CommandLine(std::string program, std::string description, std::ostream& out, std::ostream& err)
    : m_program(program), m_out(out), m_err(err), m_app(std::move(description), std::move(program)) {
    m_app.set_version_flag("--version", VersionText(m_program));
    // An option given twice takes its last value, as a script that appends to a line expects.
    m_app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

std::optional<int> CommandLine::Parse(int argc, const char* const* argv) {
    RefuseEmptyValues(m_app);
    try {
        m_app.parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::CallForHelp&) {
        // The help of the subcommand given, when one was.
        m_out << m_app.help();
        return 0;
    } catch (const CLI::CallForVersion& version) {
        m_out << version.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& error) {
        return UsageError(Reason(m_app, error));
    }
}

int CommandLine::UsageError(std::string_view message) const {
    m_err << m_program << ": " << message << "\n" << HELP_HINT << "\n";
    return EXIT_USAGE;
}

CLI::Option* CommandLine::AddVersionWithValue(std::string& value, std::string description) {
    m_app.set_version_flag("");
    return m_app
        .add_option_function<std::string>(
            "--version",
            [this, &value](const std::string& given) {
                if (given.empty()) throw CLI::CallForVersion(VersionText(m_program), 0);
                value = given;
            },
            std::move(description))
        ->expected(0, 1);
}

CLI::Option* AddNumber(CLI::App& app, std::string name, int& value, int min, int max, std::string description) {
    auto wholeNumber = [min, max](const std::string& text) {
        int number = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
        bool whole = ec == std::errc() && end == text.data() + text.size();
        if (whole && number >= min && number <= max) return std::string();
        return "needs a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ", not '" + text +
               "'";
    };
    return app.add_option(std::move(name), value, std::move(description))
        ->check(wholeNumber, std::to_string(min) + ".." + std::to_string(max));
}

}  // namespace moon
