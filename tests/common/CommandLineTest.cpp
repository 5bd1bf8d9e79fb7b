#include "common/CommandLine.h"

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace moon {
namespace {

constexpr const char* HINT = "Run with --help for more information.\n";

// One program's command line, as every program of the runtime declares it: options with
// values, a switch, a required option, a ranged number and a subcommand with an argument.
struct Program {
    std::string root;
    int port = 7;
    bool log = false;
    std::string file;
    std::optional<int> exit;
    std::ostringstream out, err;

    explicit Program(std::vector<std::string> words) {
        CommandLine line("tester", "Tests the shared command line.", out, err);
        CLI::App& app = line.app();
        app.add_option("--root", root, "the root")->required();
        AddNumber(app, "--port", port, 0, 65535, "the port");
        app.add_flag("--log", log, "print lines");
        app.add_subcommand("push", "pushes a file")->add_option("FILE", file, "the file")->required();
        std::vector<const char*> argv{"tester"};
        for (const std::string& word : words) argv.push_back(word.c_str());
        exit = line.Parse(static_cast<int>(argv.size()), argv.data());
    }
};

TEST(CommandLineTest, ValuesSwitchesAndDefaults) {
    Program given({"--log", "--root", "/srv/content", "--port", "8080", "push", "-3"});
    EXPECT_EQ(given.exit, std::nullopt) << given.err.str();
    EXPECT_TRUE(given.log);
    EXPECT_EQ(given.root, "/srv/content");
    EXPECT_EQ(given.port, 8080);
    EXPECT_EQ(given.file, "-3") << "a negative number is an argument, not an option";

    Program twice({"--root", "a", "--port", "1", "--root", "b", "--port", "2"});
    EXPECT_EQ(twice.exit, std::nullopt) << twice.err.str();
    EXPECT_EQ(twice.root, "b") << "the last value given counts";
    EXPECT_EQ(twice.port, 2);

    Program bare({"--root", "r"});
    EXPECT_EQ(bare.exit, std::nullopt) << bare.err.str();
    EXPECT_FALSE(bare.log);
    EXPECT_EQ(bare.port, 7);
    EXPECT_TRUE(bare.out.str().empty() && bare.err.str().empty());
}

TEST(CommandLineTest, HelpAndVersionPrintAndEndTheRun) {
    struct Case {
        std::vector<std::string> words;
        std::vector<const char*> says;  // each in stdout
    } cases[] = {
        {{"--help"}, {"Tests the shared command line.", "--root", "--port", "--log", "--version", "push"}},
        {{"-h"}, {"--root"}},
        {{"--help", "--sauce"}, {"--root"}},
        {{"push", "--help"}, {"pushes a file", "FILE"}},
        {{"--version"}, {"tester " MOON_VERSION "\n"}},
        {{"--port", "x", "--version"}, {"tester " MOON_VERSION "\n"}},
    };
    for (const Case& c : cases) {
        Program program(c.words);
        SCOPED_TRACE(c.words.front());
        EXPECT_EQ(program.exit, 0);
        for (const char* text : c.says) EXPECT_NE(program.out.str().find(text), std::string::npos) << program.out.str();
        EXPECT_TRUE(program.out.str().ends_with("\n"));
        EXPECT_EQ(program.err.str(), "");
    }
}

TEST(CommandLineTest, UsageErrorsNameTheirCauseAndPointToHelp) {
    struct Case {
        std::vector<std::string> words;
        const char* message;
    } cases[] = {
        {{"--root", "r", "--sauce", "x"}, "unknown option --sauce"},
        {{"--sauce", "--root", "r"}, "unknown option --sauce"},
        {{"--root", "r", "pull", "x"}, "unknown command pull"},
        {{"--root", "r", "push", "a", "b"}, "unexpected argument b"},
        {{"--port", "80"}, "--root is required"},
        {{"--root", "r", "push"}, "FILE is required"},
        {{"--root"}, "--root: 1 required TEXT missing"},
        {{"--root", ""}, "--root: needs a value"},
        {{"--root", "r", "push", ""}, "FILE: needs a value"},
        {{"--root", "r", "--port", "65536"}, "--port: needs a whole number from 0 to 65535, not '65536'"},
        {{"--root", "r", "--port", "-1"}, "--port: needs a whole number from 0 to 65535, not '-1'"},
        {{"--root", "r", "--port", "80x"}, "--port: needs a whole number from 0 to 65535, not '80x'"},
        {{"--root", "r", "--port", "0x50"}, "--port: needs a whole number from 0 to 65535, not '0x50'"},
        {{"--root", "r", "--port", ""}, "--port: needs a whole number from 0 to 65535, not ''"},
    };
    for (const Case& c : cases) {
        Program program(c.words);
        EXPECT_EQ(program.exit, EXIT_USAGE) << c.message;
        EXPECT_EQ(program.err.str(), std::string("tester: ") + c.message + "\n" + HINT);
        EXPECT_EQ(program.out.str(), "") << c.message;
    }
}

TEST(CommandLineTest, AProgramsOwnUsageErrorLooksTheSame) {
    std::ostringstream out, err;
    CommandLine line("tester", "", out, err);
    EXPECT_EQ(line.UsageError("bad.json: delayMs is not a number"), EXIT_USAGE);
    EXPECT_EQ(err.str(), std::string("tester: bad.json: delayMs is not a number\n") + HINT);
    EXPECT_EQ(out.str(), "");
}

// The packer's --version named the content version before the programs had one of their
// own; alone it prints the program's.
TEST(CommandLineTest, AVersionWithAValueSetsItAndAloneAnswersTheVersion) {
    struct Case {
        std::vector<std::string> words;
        std::optional<int> exit;
        std::string value;
        std::string out;
    } cases[] = {
        {{"--version", "1.0.1", "--source", "s"}, std::nullopt, "1.0.1", ""},
        {{"--source", "s", "--version=2.0"}, std::nullopt, "2.0", ""},
        {{"--source", "s"}, std::nullopt, "", ""},
        {{"--version"}, 0, "", "tester " MOON_VERSION "\n"},
        {{"--version", "--source", "s"}, 0, "", "tester " MOON_VERSION "\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        CommandLine line("tester", "", out, err);
        std::string version, source;
        line.AddVersionWithValue(version, "the content version");
        line.app().add_option("--source", source)->required();
        std::vector<const char*> argv{"tester"};
        for (const std::string& word : c.words) argv.push_back(word.c_str());
        SCOPED_TRACE(c.words.front());
        EXPECT_EQ(line.Parse(static_cast<int>(argv.size()), argv.data()), c.exit) << err.str();
        EXPECT_EQ(version, c.value);
        EXPECT_EQ(out.str(), c.out);
    }
}

}  // namespace
}  // namespace moon
