// The VM as the host uses it: chunks, module loaders and built-ins, globals as typed
// callables, and where script errors go (the caller, the console, the error count and
// the process's error listener).
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Console.h"
#include "lua/LuaClass.h"
#include "lua/LuaEnv.h"
#include "lua/LuaFunction.h"
#include "LuaTestSupport.h"

namespace moon {
namespace {

using test::ConsoleCapture;
using test::ErrorOf;
using test::Eval;
using test::RunLua;

// GoogleTest builds a new fixture for each test, so globals, loaders, built-ins and the error
// count start fresh every time. The listeners set below capture locals of a test body by reference
// and must not outlive it.
class LuaEnvTest : public testing::Test {
protected:
    // The listener is process-wide; no test may leave one behind for the next.
    void TearDown() override { LuaEnv::SetErrorListener(nullptr); }

    LuaEnv env;
};

// All cases share one VM, so the global set by the first must survive the eight failing chunks
// that follow it.
TEST_F(LuaEnvTest, DoStringRunsChunksAndAnswersTheirErrors) {
    struct Case {
        const char* name;
        const char* chunk;
        bool ok;
        // Compared whole: the "test:" prefix is the chunk name handed to DoString, followed by the
        // line within the chunk.
        const char* message;
        bool traceback;  // runtime errors carry one; a chunk that does not compile never ran
    } cases[] = {
        {"success", "done = 1 + 1", true, "", false},
        {"syntax error", "x = = 1", false, "test:1: unexpected symbol near '='", false},
        {"unfinished block", "if true then", false, "test:1: 'end' expected near <eof>", false},
        {"runtime error", "local t = nil\nreturn t.field", false, "test:2: attempt to index a nil value (local 't')",
         true},
        {"error with a message", "error('boom')", false, "test:1: boom", true},
        {"error without a position", "error('plain', 0)", false, "plain", true},
        {"error with a table", "error({})", false, "(error object is a table value)", true},
        {"error with a printable table", "error(setmetatable({}, {__tostring = function() return 'shown' end}))", false,
         "shown", true},
        {"error with nil", "error(nil)", false, "(error object is a nil value)", true},
    };
    for (const auto& c : cases) {
        auto done = env.DoString(c.chunk, "test");
        ASSERT_EQ(done.has_value(), c.ok) << c.name;
        if (c.ok) continue;
        // error('plain', 0) passes level 0, which tells Lua to add no position, so that message
        // comes back bare while 'boom' gains "test:1:".
        EXPECT_EQ(done.error().message, c.message) << c.name;
        if (c.traceback) {
            EXPECT_TRUE(done.error().traceback.starts_with("stack traceback:"))
                << c.name << ": " << done.error().traceback;
            EXPECT_EQ(done.error().Full(), done.error().message + "\n" + done.error().traceback) << c.name;
        } else {
            EXPECT_EQ(done.error().traceback, "") << c.name;
        }
    }
    EXPECT_EQ(Eval<int>(env, "done"), 2);
    // Checked after failures as well as the success; an error path that left its message on the
    // stack would show here.
    EXPECT_EQ(lua_gettop(env.state()), 0) << "DoString leaves the stack as it found it";
}

// string.dump gives a real binary chunk, so the refusal comes from its format and not from a
// syntax error in garbage.
TEST_F(LuaEnvTest, DoStringRefusesPrecompiledChunks) {
    ASSERT_TRUE(RunLua(env, "blob = string.dump(function() return 1 end)"));
    std::string blob = Eval<std::string>(env, "blob");
    auto done = env.DoString(blob, "blob");
    ASSERT_FALSE(done);
    // Only a part of the message is matched, because Lua puts more text around it.
    EXPECT_NE(done.error().message.find("attempt to load a binary chunk"), std::string::npos) << done.error().message;
}

// Both loaders log every question they get, so the tests can tell which was asked, in what order,
// and when neither was.
TEST_F(LuaEnvTest, LoadersServeModulesInTheOrderTheyWereAdded) {
    std::vector<std::string> asked;
    // Answering nullopt passes the name on to the next loader; a string is the module's source and
    // ends the search.
    env.AddLoader([&](const std::string& name) -> std::optional<std::string> {
        asked.push_back("first:" + name);
        if (name == "game.config") return "return {speed = 3}";
        return std::nullopt;
    });
    env.AddLoader([&](const std::string& name) -> std::optional<std::string> {
        asked.push_back("second:" + name);
        if (name == "game.config") return "return {speed = 99}";  // shadowed by the first loader
        if (name == "game.util") return "local m = {}\nfunction m.twice(x) return 2 * x end\nreturn m";
        if (name == "game.broken") return "return {";
        if (name == "game.throws") return "error('failed while loading')";
        return std::nullopt;
    });

    EXPECT_EQ(Eval<int>(env, "require('game.config').speed"), 3);
    // The second loader has an answer for this name too, yet it is missing from the log: the
    // search stopped at the first.
    EXPECT_EQ(asked, (std::vector<std::string>{"first:game.config"}));

    asked.clear();
    EXPECT_EQ(Eval<int>(env, "require('game.util').twice(21)"), 42);
    EXPECT_EQ(asked, (std::vector<std::string>{"first:game.util", "second:game.util"}));

    asked.clear();
    // game.util was loaded by the call above, so both requires find the kept table and compare
    // equal by identity.
    EXPECT_TRUE(Eval<bool>(env, "require('game.util') == require('game.util')"));
    EXPECT_TRUE(asked.empty()) << "a loaded module is kept; its loader is not asked again";

    struct Case {
        const char* module;
        // Fragments, because require wraps the underlying error in text of its own.
        // "game.throws:1:" shows that a module's chunk is named after the module.
        std::vector<std::string> inMessage;
    } failures[] = {
        {"game.missing", {"module 'game.missing' not found", "no script 'game.missing' in the script table"}},
        {"game.broken", {"error loading module 'game.broken'", "game.broken:1:"}},
        {"game.throws", {"game.throws:1: failed while loading"}},
    };
    for (const auto& c : failures) {
        asked.clear();
        std::string message = ErrorOf(env, std::string("require('") + c.module + "')");
        for (const auto& piece : c.inMessage) {
            EXPECT_NE(message.find(piece), std::string::npos) << c.module << ": " << message;
        }
        // The first loader declines all three names, so the second is always reached, whether it
        // then declines or hands over source that fails.
        EXPECT_EQ(asked,
                  (std::vector<std::string>{std::string("first:") + c.module, std::string("second:") + c.module}))
            << c.module;
    }
}

// At namespace scope because a lua_CFunction is a plain function pointer and cannot capture a
// local counter.
int g_openerRuns = 0;

// Leaves {opened = run number} on the stack as the module's value. lua_setfield pops the integer,
// and the table it writes to sits just below, at -2.
int OpenCounterModule(lua_State* L) {
    ++g_openerRuns;
    lua_newtable(L);
    lua_pushinteger(L, g_openerRuns);
    lua_setfield(L, -2, "opened");
    return 1;
}

// The loader here answers every name, so a count of zero calls can only mean that the built-in was
// found first.
TEST_F(LuaEnvTest, BuiltinModulesOpenOnceAndComeBeforeTheLoaders) {
    g_openerRuns = 0;
    int loaderCalls = 0;
    env.AddLoader([&](const std::string&) -> std::optional<std::string> {
        ++loaderCalls;
        return "return {fromLoader = true}";
    });
    env.AddBuiltin("native.counter", &OpenCounterModule);
    EXPECT_EQ(g_openerRuns, 0) << "a built-in opens when it is first required";

    ASSERT_TRUE(RunLua(env, "a = require('native.counter')\nb = require('native.counter')"));
    EXPECT_EQ(g_openerRuns, 1);
    // rawequal compares identity without __eq: the second require must give the very same table,
    // not an equal one.
    EXPECT_TRUE(Eval<bool>(env, "rawequal(a, b)"));
    EXPECT_EQ(Eval<int>(env, "a.opened"), 1);
    EXPECT_TRUE(Eval<LuaRef>(env, "a.fromLoader").empty()) << "the built-in, not the loader, answered";
    EXPECT_EQ(loaderCalls, 0);
}

// An absent or nil global gives an empty callable silently, a value that cannot be called gives
// one with a warning, and a table with __call counts as callable.
TEST_F(LuaEnvTest, GlobalsAsTypedCallables) {
    ASSERT_TRUE(RunLua(env, R"(
        calls = 0
        function Touch() calls = calls + 1 end
        NilGlobal = nil
        NumberGlobal = 7
        TableGlobal = {}
        CallableTable = setmetatable({}, {__call = function() calls = calls + 10 end})
    )"));
    struct Case {
        const char* name;
        bool callable;
        bool warns;
        // The value `calls` gains from one call; the loop makes two.
        int callsAfter;
    } cases[] = {
        {"Touch", true, false, 1},        {"Absent", false, false, 0},     {"NilGlobal", false, false, 0},
        {"NumberGlobal", false, true, 0}, {"TableGlobal", false, true, 0}, {"CallableTable", true, false, 10},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(RunLua(env, "calls = 0"));
        // A new capture for every case, so that a warning is counted against the name that caused
        // it.
        ConsoleCapture console;
        auto fn = env.Global<void()>(c.name);
        EXPECT_EQ(!fn.empty(), c.callable) << c.name;
        EXPECT_EQ(console.OfKind(ConsoleKind::Warning).size(), c.warns ? 1u : 0u) << c.name;
        fn();
        EXPECT_TRUE(fn.TryCall().has_value()) << c.name << ": an empty callable does nothing and reports nothing";
        // One plain call and one TryCall: Touch ends at 2, CallableTable at 20, and the empty
        // callables stay at 0.
        EXPECT_EQ(Eval<int>(env, "calls"), 2 * c.callsAfter) << c.name;
        EXPECT_TRUE(console.OfKind(ConsoleKind::Exception).empty()) << c.name;
    }
    ConsoleCapture console;
    (void)env.Global<void()>("NumberGlobal");
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0].text, "the Lua global 'NumberGlobal' is a number, not a function");
}

// A common idiom guards the globals: reading an undeclared one raises. The host's
// lookups of entry points meet it outside any script call.
TEST_F(LuaEnvTest, GlobalsAreLookedUpUnderProtection) {
    ASSERT_TRUE(RunLua(env, R"(
        declaredCalls = 0
        function Declared() declaredCalls = declaredCalls + 1 end
        setmetatable(_G, {__index = function(_, k) error("undeclared " .. k) end})
    )"));
    ConsoleCapture console;
    EXPECT_TRUE(env.Global<void()>("Undeclared").empty());
    auto declared = env.Global<void()>("Declared");
    ASSERT_FALSE(declared.empty());
    declared();
    EXPECT_EQ(Eval<int>(env, "declaredCalls"), 1);
    auto warnings = console.OfKind(ConsoleKind::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].text.find("the Lua global 'Undeclared' cannot be read: "), std::string::npos)
        << warnings[0].text;
    EXPECT_NE(warnings[0].text.find("undeclared Undeclared"), std::string::npos) << warnings[0].text;
    EXPECT_EQ(env.errorCount(), 0);
}

// Outside any protected call an error has nowhere to go: the VM's panic. It is written
// with its message and ends the process with the status of a failed script.
TEST(LuaEnvDeathTest, APanicIsWrittenAndEndsTheProcessWithTheScriptFailureStatus) {
    EXPECT_EXIT(
        {
            LuaEnv env;
            lua_pushliteral(env.state(), "an error outside any call");
            lua_error(env.state());
        },
        testing::ExitedWithCode(6), "Lua panic: an error outside any call");
}

// Covers arguments and results of several types, then results that are missing or of the wrong
// type.
TEST_F(LuaEnvTest, CallsTakeArgumentsAndAnswerResults) {
    ASSERT_TRUE(RunLua(env, R"(
        function Add(a, b) return a + b end
        function Greet(name, times) return string.rep('hi ' .. name, times, ',') end
        function Nothing() end
        function WrongType() return 'not a number' end
        function Many() return 1, 2, 3 end
        function Check(flag, ratio) return flag and ratio > 0.25 end
    )"));
    EXPECT_EQ(env.Global<int(int, int)>("Add")(2, 40), 42);
    EXPECT_EQ(env.Global<std::string(std::string, int)>("Greet")("ann", 2), "hi ann,hi ann");
    // The fraction has to arrive intact: 0.5 > 0.25 holds, but a ratio cut to the integer 0 would
    // answer false.
    EXPECT_TRUE((env.Global<bool(bool, double)>("Check")(true, 0.5)));
    EXPECT_FALSE((env.Global<bool(bool, double)>("Check")(false, 0.5)));
    EXPECT_EQ(env.Global<int()>("Many")(), 1) << "one result is taken, the first";

    // A result of another type reads as the type's empty value, as an absent one does.
    ConsoleCapture console;
    EXPECT_EQ(env.Global<int()>("Nothing")(), 0);
    EXPECT_EQ(env.Global<int()>("WrongType")(), 0);
    EXPECT_EQ(env.Global<std::string()>("Nothing")(), "");
    EXPECT_TRUE(console.lines.empty());
    // A mismatched result is not a script error: nothing is printed and the count stays at zero.
    EXPECT_EQ(env.errorCount(), 0);
    EXPECT_EQ(lua_gettop(env.state()), 0);
}

// Script texts are byte strings: a message with a NUL in it is carried and written whole.
TEST_F(LuaEnvTest, AnErrorMessageWithANulByteIsKeptWhole) {
    ASSERT_TRUE(RunLua(env, "function Fail() error('before\\0after') end"));
    ConsoleCapture console;
    env.Global<void()>("Fail")();
    auto exceptions = console.OfKind(ConsoleKind::Exception);
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_NE(exceptions[0].text.find(std::string("before\0after", 12)), std::string::npos) << exceptions[0].text;
    EXPECT_TRUE(exceptions[0].stackTrace.starts_with("stack traceback:")) << exceptions[0].stackTrace;
    auto failed = env.DoString("error('in\\0chunk', 0)", "test");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, std::string("in\0chunk", 8));
}

// The same failure a plain call would report goes only into the returned value here, leaving
// console and error count untouched.
TEST_F(LuaEnvTest, TryCallAnswersTheScriptError) {
    ASSERT_TRUE(RunLua(env, "function Fail(what)\n  error('failed: ' .. what)\nend"));
    ConsoleCapture console;
    auto result = env.Global<int(std::string)>("Fail").TryCall("disk");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "test:2: failed: disk");
    EXPECT_TRUE(result.error().traceback.starts_with("stack traceback:")) << result.error().traceback;
    // Naming Fail is possible only if the traceback was taken before the failing call's stack
    // unwound.
    EXPECT_NE(result.error().traceback.find("in function 'Fail'"), std::string::npos) << result.error().traceback;
    EXPECT_TRUE(console.lines.empty()) << "TryCall leaves reporting to its caller";
    EXPECT_EQ(env.errorCount(), 0);
    EXPECT_EQ(lua_gettop(env.state()), 0);
}

// A plain call has no way to return the error, so it answers 0.0 and sends the error to the count,
// the console and the listener.
TEST_F(LuaEnvTest, ErrorsInFireAndForgetCallsAreReported) {
    ASSERT_TRUE(RunLua(env, "function Update(dt)\n  if dt > 1 then error('frame too long') end\n  return dt * 2\nend"));
    std::vector<LuaError> heard;
    LuaEnv::SetErrorListener([&](const LuaError& error) { heard.push_back(error); });
    ConsoleCapture console;
    auto update = env.Global<double(double)>("Update");

    EXPECT_DOUBLE_EQ(update(0.25), 0.5);
    EXPECT_EQ(update(5.0), 0.0) << "a failed call answers the empty value";
    // The callable stays usable after a failure; this second error is counted separately.
    EXPECT_EQ(update(7.0), 0.0);

    EXPECT_EQ(env.errorCount(), 2);
    auto exceptions = console.OfKind(ConsoleKind::Exception);
    ASSERT_EQ(exceptions.size(), 2u);
    // The "LuaException: " prefix belongs to the console line; the listener gets the bare message.
    EXPECT_EQ(exceptions[0].text, "LuaException: test:2: frame too long");
    EXPECT_TRUE(exceptions[0].stackTrace.starts_with("stack traceback:")) << exceptions[0].stackTrace;
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].message, "test:2: frame too long");
    EXPECT_EQ(heard[0].traceback, exceptions[0].stackTrace);

    // Clearing the listener stops only the listening: the next failure still takes the count from
    // 2 to 3.
    LuaEnv::SetErrorListener(nullptr);
    update(9.0);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(env.errorCount(), 3);
}

// Each print call must give exactly one line, even without arguments, and a nil in the middle
// keeps its place.
TEST_F(LuaEnvTest, PrintWritesOneLogLineWithTabs) {
    struct Case {
        // A std::string, since the last case's expected line holds a zero byte: 8 + 1 + 4 = 13
        // characters, which a C string would cut to 8.
        std::string args;
        std::string line;
    } cases[] = {
        {"'a', 1, true, nil, 2.5", "a\t1\ttrue\tnil\t2.5"},
        {"", ""},
        {"'only'", "only"},
        {"setmetatable({}, {__tostring = function() return 'custom' end}), 'x'", "custom\tx"},
        {"moon.Vector3(1, 2, 3)", "(1.000000, 2.000000, 3.000000)"},
        {"'embedded\\0zero'", std::string("embedded\0zero", 13)},
    };
    for (const auto& c : cases) {
        ConsoleCapture console;
        ASSERT_TRUE(RunLua(env, "print(" + c.args + ")")) << c.args;
        ASSERT_EQ(console.lines.size(), 1u) << c.args;
        EXPECT_EQ(console.lines[0].kind, ConsoleKind::Log) << c.args;
        EXPECT_EQ(console.lines[0].text, c.line) << c.args;
    }
}

// A C++ operation that takes a script callback and carries on after calling it.
struct Relay {
    static inline int callbacksDone = 0;
    // The added 1 separates the outcomes: a callback answering 40 gives 41, and a failed one, read
    // as 0, gives 1.
    static int CallBack(LuaFunction<int(int)> callback, int value) {
        int answer = callback(value);
        // Reached only if control returns normally from the callback; a Lua error jumping through
        // this frame would skip it.
        ++callbacksDone;
        return answer + 1;
    }
};

// The error stays inside the inner call, so the outer chunk succeeds and its later lines run.
TEST_F(LuaEnvTest, AnErrorInACallbackIsReportedAndTheCppCallerGoesOn) {
    LuaClass<Relay>(env, "Relay").Static<&Relay::CallBack>("Call");
    Relay::callbacksDone = 0;
    std::vector<std::string> heard;
    LuaEnv::SetErrorListener([&](const LuaError& error) { heard.push_back(error.message); });
    ConsoleCapture console;

    ASSERT_TRUE(RunLua(env, R"(
        ok = moon.Relay.Call(function(v) return v * 10 end, 4)
        failed = moon.Relay.Call(function(v) error('callback broke on ' .. v) end, 5)
        after = true
    )"));
    EXPECT_EQ(Eval<int>(env, "ok"), 41);
    EXPECT_EQ(Eval<int>(env, "failed"), 1) << "the callback answered 0 and the C++ side went on";
    EXPECT_TRUE(Eval<bool>(env, "after"));
    // Two for two calls: the failed callback's C++ caller also ran to its end.
    EXPECT_EQ(Relay::callbacksDone, 2);
    EXPECT_EQ(env.errorCount(), 1);
    EXPECT_EQ(heard, (std::vector<std::string>{"test:3: callback broke on 5"}));
    auto exceptions = console.OfKind(ConsoleKind::Exception);
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_EQ(exceptions[0].text, "LuaException: test:3: callback broke on 5");
}

}  // namespace
}  // namespace moon
