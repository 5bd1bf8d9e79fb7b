// Tasks pushed over a real connection: assembled piece by piece, acknowledged message by
// message, run on the main thread in the handed-over VM, answered with "03@" or "00@".
#include "ProbeTest.h"

namespace moon::test {
namespace {

using ProbeRunTest = ProbeTest;

TEST_F(ProbeRunTest, ATaskInThreePiecesIsAcknowledgedThreeTimesAndRunOnce) {
    LuaProbe* probe = Start();
    ASSERT_TRUE(probe);
    auto client = Connect(*probe);
    ASSERT_TRUE(client);
    // The counter is a global in the VM, so running the task again would change both the reply and
    // the value read at the end.
    std::string code = "runs = (runs or 0) + 1; return runs";
    auto reply = WhileStepping([&]() -> std::expected<std::string, std::string> {
        // Adding 2 before dividing by 3 rounds the piece size up: the 35 characters give 12, hence
        // pieces of 12, 12 and 11. Plain division would give 11 and leave a fourth piece of 2.
        if (auto sent = client->SendTask("sendFile", "Lua/count@test.lua", code, (code.size() + 2) / 3); !sent) {
            return std::unexpected(sent.error());
        }
        return client->NextLine(WAIT);
    });
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, Delimited("03@ 1 "));
    EXPECT_EQ(client->acknowledgements(), 3);
    // A mistaken second run would need further frames to happen, so a few are stepped before
    // looking for another reply.
    for (int frame = 0; frame < 5; ++frame) engine.Step(0.02);
    EXPECT_FALSE(client->NextLine(std::chrono::milliseconds(50))) << "a second reply";
    EXPECT_EQ(Evaluate<int>("runs"), 1);
}

TEST_F(ProbeRunTest, OnlyTestFilesRunAndTheirValuesComeBackSpaced) {
    LuaProbe* probe = Start();
    ASSERT_TRUE(probe);
    auto client = Connect(*probe);
    ASSERT_TRUE(client);
    // The path must end in @test.lua in whatever letter case, and backslashes or doubled slashes
    // do no harm. Another name is answered "03@" without running, while "@test.lu", one character
    // short of the bare suffix, is an error. A syntax error leaves ran false because nothing was
    // executed; a failing __tostring comes after the chunk has run, so ran is true.
    struct Case {
        const char* path;
        const char* code;
        std::string reply;  // a prefix of the reply when it ends in "…"
        bool ran;
    } cases[] = {
        {"Assets\\Lua\\\\probe@TEST.lua", "ran = true return 1, 'a'", Delimited("03@ 1  a "), true},
        {"Lua//probe@Test.Lua", "ran = true", Delimited("03@"), true},
        {"Lua/probe.lua", "ran = true return 1", Delimited("03@"), false},
        {"@test.lu", "ran = true", "00@the path '@test.lu' is too short…", false},
        {"t@test.lua", "ran = true error('boom')", "00@chunk:1: boom\nstack traceback:…", true},
        {"t@test.lua", "ran = true return return", "00@chunk:1: …", false},
        {"t@test.lua", "ran = true return setmetatable({}, {__tostring = function() error('no text') end})",
         "00@chunk:1: no text…", true},
    };
    for (const auto& c : cases) {
        // All cases share one VM, so a true left by the case before would hide a chunk that did
        // not run.
        ASSERT_TRUE(vm->DoString("ran = false", "reset"));
        auto reply = RunWhileStepping(*client, c.path, c.code);
        ASSERT_TRUE(reply) << c.path << ": " << reply.error();
        if (c.reply.ends_with("…")) {
            // The ellipsis takes three bytes in UTF-8, so its size is computed and not assumed to
            // be one. The rest of such a reply is left open, but its closing delimiter is still
            // checked.
            std::string prefix = c.reply.substr(0, c.reply.size() - std::string_view("…").size());
            EXPECT_TRUE(reply->starts_with(prefix)) << c.path << ": " << *reply;
            EXPECT_TRUE(reply->ends_with(probe::DELIMITER)) << c.path;
        } else {
            EXPECT_EQ(*reply, c.reply) << c.path;
        }
        EXPECT_EQ(Evaluate<bool>("ran"), c.ran) << c.path;
    }
}

TEST_F(ProbeRunTest, CodeThatNeverEndsIsStoppedByItsBudgetAndTheGameGoesOn) {
    Configure({{"runBudget", 100000}});
    LuaProbe* probe = Start();
    ASSERT_TRUE(probe);
    auto client = Connect(*probe);
    ASSERT_TRUE(client);
    // The second chunk loops inside a coroutine, which is a Lua thread of its own, so the budget
    // has to reach beyond the thread that started the chunk.
    for (const char* endless :
         {"while true do end", "local co = coroutine.wrap(function() while true do end end) co()"}) {
        auto reply = RunWhileStepping(*client, "loop@test.lua", endless);
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_TRUE(reply->starts_with("00@")) << *reply;
        EXPECT_NE(reply->find("instruction budget"), std::string::npos) << *reply;
    }
    // The hook is gone once the run is over: the game's own long loops are not cut.
    ASSERT_TRUE(vm->DoString("local n = 0 for i = 1, 1000000 do n = n + i end", "game"));
    // This goes over the same connection as the two stopped runs, showing that neither it nor the
    // VM was lost with them.
    auto reply = RunWhileStepping(*client, "after@test.lua", "return 'still here'");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, Delimited("03@ still here "));
}

TEST_F(ProbeRunTest, SettingsAndCommandsTheMonitorDoesNotKnowAreWarnedOfAndAcknowledged) {
    LuaProbe* probe = Start();
    ASSERT_TRUE(probe);
    auto client = Connect(*probe);
    ASSERT_TRUE(client);
    // An unknown setting or command costs a warning but not the acknowledgement. "--hotload" and a
    // "removeFile" without text are accepted silently.
    struct Case {
        const char* command;
        const char* text;
        const char* warning;  // nullptr: none
    } cases[] = {
        {"setting", "--hotload", nullptr},
        {"setting", "--speed=2", "LuaProbe：未处理的设置指令 -> --speed=2"},
        {"upload", "x", "LuaProbe：未知的指令类型 -> upload"},
        {"removeFile", "", nullptr},
    };
    for (const auto& c : cases) {
        // The client's count runs on over its whole connection, so each case compares with the
        // value before it. No frame is stepped here: acknowledgement and warning must both come
        // without the main thread's help.
        int before = client->acknowledgements();
        ASSERT_TRUE(client->SendTask(c.command, "a@test.lua", c.text)) << c.command;
        EXPECT_EQ(client->acknowledgements(), before + 1) << c.command;
        if (c.warning) {
            EXPECT_TRUE(HasLine(ConsoleKind::Warning, c.warning)) << c.command;
        }
    }
    EXPECT_FALSE(HasLine(ConsoleKind::Warning, "--hotload"));
    // "removeFile" with a text is run like "sendFile".
    auto reply = WhileStepping([&]() -> std::expected<std::string, std::string> {
        if (auto sent = client->SendTask("removeFile", "gone@test.lua", "return 'removed'"); !sent) {
            return std::unexpected(sent.error());
        }
        return client->NextLine(WAIT);
    });
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, Delimited("03@ removed "));
}

}  // namespace
}  // namespace moon::test
