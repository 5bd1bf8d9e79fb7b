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
    // Code that catches the error that stops it must not get to go on: the budget holds
    // through pcall, xpcall (with a handler that loops itself), coroutines and re-raises.
    for (const char* endless : {
             "while true do end",
             "local co = coroutine.wrap(function() while true do end end) co()",
             "while true do pcall(function() while true do end end) end",
             "while true do xpcall(function() while true do end end, function(e) while true do end end) end",
             "local spin = function() while true do end end "
             "while true do xpcall(spin, function(e) return xpcall(spin, spin) end) end",
             "while true do coroutine.resume(coroutine.create(function() while true do pcall(error) end end)) end",
             "while true do local ok, e = pcall(function() while true do end end) if not ok then error(e, 0) end end",
             "local t = setmetatable({}, {__tostring = function() while true do pcall(string.rep, 'x', 10) end end}) "
             "return t",
         }) {
        auto reply = RunWhileStepping(*client, "loop@test.lua", endless);
        ASSERT_TRUE(reply) << endless << ": " << reply.error();
        EXPECT_TRUE(reply->starts_with("00@")) << endless << ": " << *reply;
        EXPECT_NE(reply->find("instruction budget"), std::string::npos) << endless << ": " << *reply;
    }
    ASSERT_TRUE(vm->DoString("assert(xpcall(function() return true end, print))", "game"))
        << "the game's xpcall is its own again";
    // The hook is gone once the run is over: the game's own long loops are not cut.
    ASSERT_TRUE(vm->DoString("local n = 0 for i = 1, 1000000 do n = n + i end", "game"));
    auto reply = RunWhileStepping(*client, "after@test.lua", "return 'still here'");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, Delimited("03@ still here "));
}

TEST_F(ProbeRunTest, CodeThatTakesMemoryWithoutEndIsStoppedAtItsCapAndTheGameKeepsItsState) {
    Configure({{"runMemory", 4 << 20}});
    LuaProbe* probe = Start();
    ASSERT_TRUE(probe);
    auto client = Connect(*probe);
    ASSERT_TRUE(client);
    ASSERT_TRUE(vm->DoString("game = {score = 7}", "game"));
    std::size_t before = vm->memoryBytes();
    for (const char* greedy : {
             "local t = {} while true do t[#t + 1] = {} end",
             "return string.rep('x', 2^30)",
             "hoard = {} while true do pcall(function() hoard[#hoard + 1] = string.rep('y', 4096 + #hoard) end) end",
             "return pcall(string.rep, 'x', 2^30)",
         }) {
        auto reply = RunWhileStepping(*client, "greedy@test.lua", greedy);
        ASSERT_TRUE(reply) << greedy << ": " << reply.error();
        EXPECT_TRUE(reply->starts_with("00@")) << greedy << ": " << *reply;
        EXPECT_NE(reply->find("memory cap"), std::string::npos) << greedy << ": " << *reply;
        ASSERT_TRUE(vm->DoString("hoard = nil", "game"));
    }
    vm->FullGc();
    EXPECT_LT(vm->memoryBytes(), before + (1 << 20)) << "what the runs took is given back";
    // The cap is gone with the run: the game and the next run allocate as they like.
    ASSERT_TRUE(vm->DoString("game.big = string.rep('z', 8 << 20)", "game"));
    EXPECT_EQ(Evaluate<int>("game.score"), 7);
    auto reply = RunWhileStepping(*client, "after@test.lua", "return #game.big");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, Delimited("03@ 8388608 "));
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
