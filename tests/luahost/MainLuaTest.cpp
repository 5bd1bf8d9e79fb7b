// The Lua host driven as the engine drives it: created on the main controller's object
// with scripts in LuaDic, stepped frame by frame, paused, quit and destroyed. The scripts
// write what they see into a journal the test reads back.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/ResourceManager.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "luahost/MainLua.h"

namespace moon {
namespace {

// Drives a MainLua component through its life and watches what reaches the scripts. A test fills
// the static MainLua::LuaDic, adds the component, which loads LuaStart at once, and then steps,
// pauses or quits the engine or calls the host directly. Results come back through a Lua function
// called from C++, through the console, or through errors returned by DoString. The script table
// has to be filled before the host is created, and TearDown clears the static state between tests.
constexpr double FRAME = 0.02;

// Every entry point appends its name (and arguments) to `journal`.
constexpr const char* JOURNAL_SCRIPT = R"(
journal = {}
local function note(text) journal[#journal + 1] = text end
note("LuaStart")
function FirstInit() note("FirstInit") end
function Update(time, realtime, dt) note(string.format("Update %.2f", dt)) end
function LateUpdate() note("LateUpdate") end
function ApplicationPause(isPause) note("ApplicationPause " .. tostring(isPause)) end
function DestroyGame() note("DestroyGame") end
function ondestroy() note("ondestroy") end
function ListenerToc(bytes, socketType) note(string.format("ListenerToc %q %d", bytes, socketType)) end
function HeartToc(bytes, socketType) note("HeartToc " .. #bytes .. " " .. socketType) end
function AndroidCallBack(param) note("AndroidCallBack " .. param) end
function IosCallBack(param) note("IosCallBack " .. param) end
function LuaAlert(type) note("LuaAlert " .. type) end
function Journal() return table.concat(journal, ", ") end
)";

class MainLuaTest : public testing::Test {
protected:
    // Both members are static. A leftover script or replacement function would change what the
    // next test's host loads.
    void TearDown() override {
        MainLua::LuaDic.clear();
        MainLua::TextReplacement = nullptr;
    }

    // By the time AddComponent returns, the entry script has been run or its failure reported. The
    // check is an EXPECT because ASSERT macros cannot be used in a function that returns a value.
    MainLua& CreateHost() {
        MainLua* host = controller.AddComponent<MainLua>();
        EXPECT_NE(host, nullptr);
        return *host;
    }

    // The journal as one text; read from C++ because the VM may be gone by then.
    std::string Journal(MainLua& host) { return host.luaEnv()->Global<std::string()>("Journal")(); }

    // Declared before controller, whose initializer already creates a scene object.
    Engine engine;
    SceneObject& controller = SceneObject::Create("MainController");
};

TEST_F(MainLuaTest, TheEntryScriptAndFirstInitRunBeforeTheFirstUpdate) {
    MainLua::LuaDic["LuaStart"] = JOURNAL_SCRIPT;
    MainLua& host = CreateHost();
    EXPECT_TRUE(host.entryScriptRan());
    // Called by hand: creating the host runs the entry script but not FirstInit.
    host.FirstInit();
    engine.Step(FRAME);
    engine.Step(FRAME);
    // Each step gives Update followed by LateUpdate, and the 0.02 is the step length arriving as
    // Update's third argument.
    EXPECT_EQ(Journal(host), "LuaStart, FirstInit, Update 0.02, LateUpdate, Update 0.02, LateUpdate");
    EXPECT_TRUE(MainLua::LuaDic.empty()) << "a script is dropped from the table once loaded";
}

TEST_F(MainLuaTest, MessageEntryPointsForwardTheirArguments) {
    MainLua::LuaDic["LuaStart"] = JOURNAL_SCRIPT;
    MainLua& host = CreateHost();
    // The zero in the middle proves that the length travels with the bytes: text cut at the first
    // zero would lose "hi". Lua's %q writes the first two bytes as \7 and \0.
    const std::uint8_t frame[] = {7, 0, 'h', 'i'};
    host.ListenerToc(frame, 2);
    // A span of one byte, so the journal's "HeartToc 1 1" is the length followed by the socket
    // type.
    host.HeartBeatToc(std::span(frame, 1), 1);
    host.AndroidCallBack("login ok");
    host.IosCallBack("paid");
    host.LuaAlertFunc(1);
    EXPECT_EQ(Journal(host),
              "LuaStart, ListenerToc \"\\7\\0hi\" 2, HeartToc 1 1, AndroidCallBack login ok, IosCallBack paid, "
              "LuaAlert 1");
}

TEST_F(MainLuaTest, PauseQuitAndDestructionReachTheScripts) {
    MainLua::LuaDic["LuaStart"] = R"(
        function ApplicationPause(isPause) print("script: ApplicationPause " .. tostring(isPause)) end
        function DestroyGame() print("script: DestroyGame") end
        function ondestroy() print("script: ondestroy") end)";
    MainLua& host = CreateHost();
    // What the scripts print is read from the console: the VM is gone after destruction.
    std::vector<std::string> lines;
    // Subscribed after the host is created and declared after lines, so it ends before the vector
    // it writes to. The "script: " prefix separates the scripts' output from other console lines,
    // and substr(8) cuts exactly that prefix.
    ScopedConsoleSubscription console([&](const ConsoleLine& line) {
        if (line.text.starts_with("script: ")) lines.push_back(line.text.substr(8));
    });
    engine.Pause(true);
    engine.Pause(false);
    engine.Quit();
    // Destroys the host at once rather than at the end of a frame, so the instance pointer and the
    // collected lines can be checked right away.
    Object::DestroyImmediate(&host);
    EXPECT_EQ(MainLua::Instance(), nullptr);
    std::vector<std::string> expected = {"ApplicationPause true", "ApplicationPause false", "DestroyGame", "ondestroy",
                                         "DestroyGame"};
    EXPECT_EQ(lines, expected) << "DestroyGame at quit, then ondestroy and DestroyGame again at destruction";
}

// The entry points the scripts' API files declare are the globals the host looks up in
// its whole life, no more and no fewer: the scripts define none, and the globals table
// notes every name asked of it.
TEST_F(MainLuaTest, TheDeclaredEntryPointsAreTheGlobalsTheHostLooksUp) {
    MainLua::LuaDic["LuaStart"] = R"(
        local asked, seen = {}, {}
        function AskedNames() return table.concat(asked, " ") end
        setmetatable(_G, {__index = function(_, name)
            if not seen[name] then seen[name] = true asked[#asked + 1] = name end
        end}))";
    MainLua& host = CreateHost();
    host.FirstInit();
    engine.Step(FRAME);
    engine.Pause(true);
    engine.Quit();
    std::string asked = host.luaEnv()->Global<std::string()>("AskedNames")();
    Object::DestroyImmediate(&host);
    std::set<std::string> lookedUp;
    for (std::size_t start = 0, end; start < asked.size(); start = end + 1) {
        end = std::min(asked.find(' ', start), asked.size());
        lookedUp.insert(asked.substr(start, end - start));
    }
    std::set<std::string> declared;
    for (const LuaFunctionApi& entryPoint : MainLua::EntryPoints()) declared.insert(entryPoint.name);
    EXPECT_EQ(lookedUp, declared);
}

TEST_F(MainLuaTest, TheHostsDestructionDropsTheCallbacksOfPendingLoads) {
    MainLua::LuaDic["LuaStart"] = "";
    MainLua& host = CreateHost();
    ResourceManager& assets = *ResourceManager::Instance();
    // Stands for a load still in progress. The callback does nothing, since what counts is whether
    // its entry is still in the table after the host is gone.
    assets.AssetsLoadCallback[assets.OnlyKey()] = LoadAssetFinish([](const LoadedObject&, const auto&) {});
    Object::DestroyImmediate(&host);
    EXPECT_TRUE(assets.AssetsLoadCallback.empty());
}

TEST_F(MainLuaTest, MissingEntryPointsStayEmpty) {
    // A script that runs but defines none of the entry points.
    MainLua::LuaDic["LuaStart"] = "calls = 0";
    MainLua& host = CreateHost();
    // Taken after the entry script has run. Calling a missing function would raise an error in the
    // VM, so an unchanged count at the end shows that the host skips the absent ones.
    int errors = host.luaEnv()->errorCount();
    host.FirstInit();
    engine.Step(FRAME);
    engine.Pause(true);
    host.ListenerToc({}, 1);
    host.LuaAlertFunc(1);
    host.DestroyGame();
    EXPECT_EQ(host.luaEnv()->errorCount(), errors);
}

TEST_F(MainLuaTest, AScriptErrorInAFrameIsAnExceptionLineAndTheFrameGoesOn) {
    // Update raises in the first frame after counting it. "2/2" therefore shows two things:
    // LateUpdate still ran in the failing frame, and Update was called again in the next one.
    MainLua::LuaDic["LuaStart"] = R"(
        frames = 0
        function Update() frames = frames + 1 if frames == 1 then error("first frame fails") end end
        function LateUpdate() late = (late or 0) + 1 end
        function Counts() return frames .. "/" .. late end)";
    MainLua& host = CreateHost();
    std::vector<ConsoleLine> exceptions;
    ScopedConsoleSubscription console([&](const ConsoleLine& line) {
        if (line.kind == ConsoleKind::Exception) exceptions.push_back(line);
    });
    engine.Step(FRAME);
    engine.Step(FRAME);
    EXPECT_EQ(host.luaEnv()->Global<std::string()>("Counts")(), "2/2");
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_NE(exceptions[0].text.find("first frame fails"), std::string::npos) << exceptions[0].text;
    EXPECT_NE(exceptions[0].stackTrace.find("stack traceback:"), std::string::npos) << exceptions[0].stackTrace;
}

TEST_F(MainLuaTest, AnEntryScriptThatFailsIsReported) {
    // The missing case comes first, while the table is still empty, so it does not depend on what
    // the other cases leave behind.
    struct Case {
        const char* name;
        const char* script;  // nullptr: LuaStart is not in the table
        const char* says;
    } cases[] = {
        {"missing", nullptr, "no script 'LuaStart' in the script table"},
        {"syntax error", "function (", "error loading module 'LuaStart'"},
        {"raises", "error('no content')", "no content"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.script) MainLua::LuaDic["LuaStart"] = c.script;
        std::string exception;
        // Must be in place before CreateHost, because the failure is reported while the component
        // is being added.
        ScopedConsoleSubscription console([&](const ConsoleLine& line) {
            if (line.kind == ConsoleKind::Exception) exception += line.text;
        });
        MainLua& host = CreateHost();
        // The component exists even though its entry script failed; this flag is how a caller
        // finds out.
        EXPECT_FALSE(host.entryScriptRan());
        EXPECT_NE(exception.find(c.says), std::string::npos) << exception;
        // Removes this case's host so that the next one starts with a new VM.
        Object::DestroyImmediate(&host);
    }
}

TEST_F(MainLuaTest, EntryPointsAreFoundUnderAStrictGlobalsGuard) {
    MainLua::LuaDic["LuaStart"] = R"(
        frames = 0
        function Update() frames = frames + 1 end
        function DestroyGame() print("script: DestroyGame") end
        setmetatable(_G, {__index = function(_, k) error("undeclared " .. k) end}))";
    std::vector<std::string> lines;
    ScopedConsoleSubscription console([&](const ConsoleLine& line) {
        if (line.text.starts_with("script: ")) lines.push_back(line.text.substr(8));
    });
    MainLua& host = CreateHost();
    ASSERT_TRUE(host.entryScriptRan());
    host.FirstInit();
    engine.Step(FRAME);
    engine.Step(FRAME);
    EXPECT_EQ(host.luaEnv()->Global<int()>("Frames").TryCall().value_or(-1), 0) << "Frames is undeclared";
    ASSERT_TRUE(host.luaEnv()->DoString("assert(rawget(_G, 'frames') == 2)", "test"));
    host.DestroyGame();
    EXPECT_EQ(lines, std::vector<std::string>{"DestroyGame"});
    EXPECT_EQ(host.luaEnv()->errorCount(), 0);
}

TEST_F(MainLuaTest, AModuleIsHandedOutOnce) {
    MainLua::LuaDic["LuaStart"] = "";
    MainLua::LuaDic["game.rules"] = "return {version = 1}";
    MainLua& host = CreateHost();
    auto first = host.luaEnv()->DoString("assert(require('game.rules').version == 1)", "test");
    EXPECT_TRUE(first) << first.error().message;
    // Clearing package.loaded makes require ask the loader again instead of returning its cached
    // result. The first load already took the source out of the table, so the second one fails as
    // not found.
    auto again = host.luaEnv()->DoString("package.loaded['game.rules'] = nil require('game.rules')", "test");
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().message.find("module 'game.rules' not found"), std::string::npos) << again.error().message;
}

TEST_F(MainLuaTest, SlashAndDotNameTheSameModule) {
    MainLua::LuaDic["LuaStart"] = "";
    // The table key uses dots, while the script below asks for the module with a slash.
    MainLua::LuaDic["ui.login"] = "return 'login'";
    MainLua& host = CreateHost();
    auto loaded = host.luaEnv()->DoString("assert(require('ui/login') == 'login')", "test");
    EXPECT_TRUE(loaded) << loaded.error().message;
}

TEST_F(MainLuaTest, TheTextReplacementSkipsTheExcludedTables) {
    MainLua::TextReplacement = [](std::string_view script) {
        std::string replaced(script);
        // Each search starts again from the beginning. The loop ends because "Bonjour" does not
        // itself contain "Hello".
        for (auto at = replaced.find("Hello"); at != std::string::npos; at = replaced.find("Hello")) {
            replaced.replace(at, 5, "Bonjour");
        }
        return replaced;
    };
    // Only the first module gets the replaced text. The others are exempt, and their names vary on
    // purpose: with and without a folder in front, and one with a language ending.
    struct Case {
        const char* module;
        const char* loads;
    } cases[] = {
        {"ui.greeting", "Bonjour"},
        {"config.dt_rolename", "Hello"},
        {"wordfilter", "Hello"},
        {"game.AgencyMgr", "Hello"},
        {"dt_loginnotice_en", "Hello"},
    };
    MainLua::LuaDic["LuaStart"] = "";
    for (const auto& c : cases) MainLua::LuaDic[c.module] = "return 'Hello'";
    MainLua& host = CreateHost();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        std::string check = std::string("assert(require('") + c.module + "') == '" + c.loads + "')";
        auto loaded = host.luaEnv()->DoString(check, "test");
        EXPECT_TRUE(loaded) << loaded.error().message;
    }
}

TEST_F(MainLuaTest, TheBuiltInAstarModuleLoads) {
    MainLua::LuaDic["LuaStart"] = "";
    MainLua& host = CreateHost();
    // LuaDic has no entry called astar, so the module can only come from the host itself.
    auto loaded = host.luaEnv()->DoString("assert(type(require('astar').path) == 'function')", "test");
    EXPECT_TRUE(loaded) << loaded.error().message;
}

TEST_F(MainLuaTest, TickReleasesWhatTheScriptsDroppedEveryHundredFrames) {
    MainLua::LuaDic["LuaStart"] = "function Update() end";
    MainLua& host = CreateHost();
    LuaEnv& vm = *host.luaEnv();
    // Callbacks C++ takes and drops within a frame: their registry slots are released at
    // the next Tick, not one by one, and the VM comes back to its level after each round.
    auto round = [&] {
        // Holds the C++ handles until the round ends, when all 1000 are dropped together.
        std::vector<LuaFunction<void()>> held;
        for (int i = 0; i < 1000; ++i) {
            // Each pass defines a new function under the same global name, so the handle taken on
            // the next line is soon the only thing keeping it alive.
            ASSERT_TRUE(vm.DoString("held = function() return " + std::to_string(i) + " end", "test"));
            held.push_back(vm.Global<void()>("held"));
        }
        // Without this the last function would stay reachable through the global.
        ASSERT_TRUE(vm.DoString("held = nil", "test"));
    };
    auto afterHundredFrames = [&] {
        // A full TICK_COUNT of frames contains one Tick wherever the host's counter stands. The
        // forced collection afterwards then frees what that Tick released, so the reading does not
        // depend on the collector's own timing.
        for (int i = 0; i < MainLua::TICK_COUNT; ++i) engine.Step(FRAME);
        lua_gc(vm.state(), LUA_GCCOLLECT);
        return vm.memoryBytes();
    };
    round();
    // Collecting first removes ordinary garbage, so the measured size includes just what is still
    // referenced, with the dropped callbacks among it.
    lua_gc(vm.state(), LUA_GCCOLLECT);
    std::size_t held = vm.memoryBytes();
    std::size_t level = afterHundredFrames();
    // Expects more than 32 bytes back per callback, 32000 in total, which is well above small
    // fluctuations.
    EXPECT_LT(level + 1000 * 32, held) << "the Tick released the dropped callbacks";
    for (int i = 0; i < 3; ++i) {
        round();
        // The 1024 bytes of slack are about one byte for each callback in a round, so callbacks
        // that were never released would exceed it in the first repeat.
        EXPECT_LE(afterHundredFrames(), level + 1024) << "round " << i;
    }
}

}  // namespace
}  // namespace moon
