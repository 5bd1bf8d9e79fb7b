// probe-client as the developers run it, against a monitor in this process: `run` prints
// the reply and exits by it, `logs` prints the relayed lines until interrupted.
#include "ProbeTest.h"

#include <sys/wait.h>

#include <cstdlib>

namespace moon::test {
namespace {

using ProbeClientToolTest = ProbeTest;

// One finished run of the tool. The status stays -1 when the process did not exit normally, for
// example when a signal ended it, so it cannot match an expected exit code.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

TEST_F(ProbeClientToolTest, RunPrintsTheReplyAndExitsByIt) {
    LuaProbe* probe = Start();
    ASSERT_TRUE(probe);
    dir.Write("sum@test.lua", "local n = 0 for i = 1, 10 do n = n + i end return n, 'done'");
    dir.Write("broken@test.lua", "return nil + 1");
    dir.Write("big@test.lua", "return #[[" + std::string(3000, 'x') + "]]");
    std::string base = std::string("'") + MOON_PROBE_CLIENT_EXE + "' --url " + Url(*probe) + " --token " +
                       probe->accessToken() + " ";
    struct Case {
        std::string arguments;
        int status;
        std::string out;  // a part of it
        std::string err;  // a part of it
    } cases[] = {
        {"run '" + dir.str() + "sum@test.lua'", 0, "03@ 55  done \n", ""},
        {"run '" + dir.str() + "big@test.lua' --piece 1000", 0, "03@ 3000 \n", ""},
        {"run '" + dir.str() + "broken@test.lua'", 1, "00@chunk:1: attempt to perform arithmetic on a nil value", ""},
        {"run '" + dir.str() + "sum@test.lua' --as Lua/sum.lua", 0, "03@\n", ""},
        {"logs --mode", 2, "", "--mode: 1 required DIGITS missing"},
    };
    for (const auto& c : cases) {
        auto ran = WhileStepping([&] {
            std::string command =
                base + c.arguments + " >'" + dir.str() + "out.txt' 2>'" + dir.str() + "err.txt'";
            int status = std::system(command.c_str());
            return Ran{WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read("out.txt"), dir.Read("err.txt")};
        });
        EXPECT_EQ(ran.status, c.status) << c.arguments << ": " << ran.err;
        EXPECT_NE(ran.out.find(c.out), std::string::npos) << c.arguments << ": " << ran.out;
        EXPECT_NE(ran.err.find(c.err), std::string::npos) << c.arguments << ": " << ran.err;
    }
    auto refused = WhileStepping([&] {
        std::string command = std::string("'") + MOON_PROBE_CLIENT_EXE + "' --url " + Url(*probe) +
                              " --token wrong run x 2>'" + dir.str() + "err.txt'";
        return std::system(command.c_str());
    });
    EXPECT_EQ(WEXITSTATUS(refused), 1);
    EXPECT_EQ(dir.Read("err.txt"), "probe-client: cannot connect: HTTP 401: wrong access token\n");
}

TEST_F(ProbeClientToolTest, LogsPrintsTheRelayedLinesUntilInterrupted) {
    LuaProbe* probe = Start();
    ASSERT_TRUE(probe);
    // timeout sends SIGINT after two seconds and then exits with 124 itself, whatever the tool
    // returned; a tool that ended earlier would give its own status.
    std::string command = "timeout -s INT 2 '" + std::string(MOON_PROBE_CLIENT_EXE) + "' --url " + Url(*probe) +
                          " --token " + probe->accessToken() + " logs --mode 02 >'" + dir.str() + "out.txt'";
    auto tool = std::async(std::launch::async, [&] { return std::system(command.c_str()); });
    // The lines below may only be written once the monitor has taken the mode, or they could miss
    // the tool. Mode 02 names errors and plain lines, so the warning is absent from the expected
    // output.
    ASSERT_TRUE(StepUntil(engine, [&] { return HasLine(ConsoleKind::Log, "LuaProbe：日志类型\u00A0->\u00A0错误、信息"); }));
    Console::Write(ConsoleKind::Error, "an error");
    Console::Write(ConsoleKind::Warning, "a warning");
    Console::Write(ConsoleKind::Log, "a line");
    int status = tool.get();
    EXPECT_EQ(WEXITSTATUS(status), 124) << "it ran until interrupted";
    EXPECT_EQ(dir.Read("out.txt"), "10@an error\n12@a line\n");
}

}  // namespace
}  // namespace moon::test
