// Every program of the runtime, the client and its tools, answers the same three things
// the same way: --help lists its options and commands, --version names the project's
// version, and an option it does not know is a usage error with a hint to --help.

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace moon {
namespace {

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

class ProgramsTest : public testing::Test {
protected:
    Ran Run(const std::string& exe, const std::string& arguments) const {
        std::string command = "'" + exe + "' " + arguments + " </dev/null >'" + dir.str() + "out.txt' 2>'" +
                              dir.str() + "err.txt'";
        int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read("out.txt"), dir.Read("err.txt")};
    }

    test::TempDir dir;
};

TEST_F(ProgramsTest, HelpVersionAndAnUnknownOption) {
    struct Case {
        const char* program;
        const char* exe;
        std::string command;              // the subcommand whose help is asked for; empty: the program's
        std::vector<const char*> names;   // what its help names
    };
    const Case cases[] = {
        {"moonframe", MOON_MOONFRAME_EXE, "",
         {"--package", "--data", "--fps", "--frames", "--collector", "--touch5", "--sdk-profile", "--scripts",
          "--strict", "--pause-at", "--monitor", "--help", "--version", "exit status"}},
        {"packer", MOON_PACKER_EXE, "",
         {"--source", "--version", "--package", "--server", "--scramble-key", "--sign-key"}},
        {"content-server", MOON_CONTENT_SERVER_EXE, "",
         {"--root", "--port", "--main-prefix", "--backup-prefix", "--log", "--version"}},
        {"game-server", MOON_GAME_SERVER_EXE, "",
         {"--port", "--script", "--gateway-port", "--threads", "--log", "--exit-on-stdin-eof", "--version"}},
        {"probe-client", MOON_PROBE_CLIENT_EXE, "", {"--url", "--token", "--timeout", "run", "logs", "--version"}},
        {"probe-client", MOON_PROBE_CLIENT_EXE, "run", {"FILE", "--as", "--piece"}},
        {"probe-client", MOON_PROBE_CLIENT_EXE, "logs", {"--mode"}},
        {"sdk-sim", MOON_SDK_SIM_EXE, "", {"validate", "serve", "--version"}},
        {"sdk-sim", MOON_SDK_SIM_EXE, "validate", {"PROFILE"}},
        {"sdk-sim", MOON_SDK_SIM_EXE, "serve", {"PROFILE"}},
        {"mapkit", MOON_MAPKIT_EXE, "", {"convert", "render", "paint", "path", "scen", "types", "--version"}},
        {"mapkit", MOON_MAPKIT_EXE, "convert", {"IN", "OUT"}},
        {"mapkit", MOON_MAPKIT_EXE, "render", {"BLOCK", "OUT", "--path", "--atlas", "--cell"}},
        {"mapkit", MOON_MAPKIT_EXE, "paint", {"BLOCK", "STROKES", "OUT", "--brush"}},
        {"mapkit", MOON_MAPKIT_EXE, "path", {"BLOCK", "sx", "sy", "gx", "gy", "--auto"}},
        {"mapkit", MOON_MAPKIT_EXE, "scen", {"SCEN", "--maps"}},
        {"mapkit", MOON_MAPKIT_EXE, "types", {"DATA_PATH"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.command);
        Ran help = Run(c.exe, c.command + " --help");
        EXPECT_EQ(help.status, 0) << help.err;
        EXPECT_NE(help.out.find("Usage: " + std::string(c.program) + (c.command.empty() ? "" : " " + c.command)),
                  std::string::npos)
            << help.out;
        for (const char* name : c.names) EXPECT_NE(help.out.find(name), std::string::npos) << name << "\n" << help.out;
        EXPECT_TRUE(help.out.ends_with("\n"));
        EXPECT_EQ(help.err, "");

        if (c.command.empty()) {
            Ran version = Run(c.exe, "--version");
            EXPECT_EQ(version.status, 0) << version.err;
            EXPECT_EQ(version.out, std::string(c.program) + " " MOON_VERSION "\n");
            EXPECT_EQ(version.err, "");
        }

        Ran refused = Run(c.exe, c.command + " --no-such-option");
        EXPECT_EQ(refused.status, 2) << refused.err;
        EXPECT_EQ(refused.err,
                  std::string(c.program) + ": unknown option --no-such-option\nRun with --help for more information.\n");
        EXPECT_EQ(refused.out, "");
    }
}

}  // namespace
}  // namespace moon
