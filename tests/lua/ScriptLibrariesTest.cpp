// What the standard libraries let a script do: chunks load as text only, debug offers
// its reading part and nothing that rewrites upvalues, locals, other types' metatables,
// the registry or hooks, and os.exit asks the application to quit instead of ending
// the process.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "lua/LuaEnv.h"
#include "LuaTestSupport.h"
#include "support/TempDir.h"

namespace moon {
namespace {

using test::ErrorText;
using test::Eval;
using test::RunLua;

class ScriptLibrariesTest : public testing::Test {
protected:
    Engine engine;
    LuaEnv env;
};

TEST_F(ScriptLibrariesTest, ChunksLoadAsTextOnly) {
    test::TempDir dir;
    std::string binary = (dir.path() / "binary.luac").string();
    std::string text = (dir.path() / "text.lua").string();
    ASSERT_TRUE(RunLua(env, "BINARY, TEXT = '" + binary + "', '" + text + "'"));
    ASSERT_TRUE(RunLua(env, R"(
        DUMP = string.dump(function() return 'from a dump' end)
        local out = assert(io.open(BINARY, 'wb')) out:write(DUMP) out:close()
        out = assert(io.open(TEXT, 'w')) out:write('return "from text"') out:close()
    )"));
    struct Case {
        const char* name;
        const char* chunk;  // answers the refusal's message, or what it loaded
        const char* says;
    } cases[] = {
        {"load", "return select(2, load(DUMP))", "attempt to load a binary chunk"},
        {"load asking for binary", "return select(2, load(DUMP, 'dump', 'b'))", "attempt to load a binary chunk"},
        {"load asking for either", "return select(2, load(DUMP, 'dump', 'bt'))", "attempt to load a binary chunk"},
        {"load from a reader", "local done return select(2, load(function() if not done then done = true return DUMP end end))",
         "attempt to load a binary chunk"},
        {"loadfile", "return select(2, loadfile(BINARY, 'b'))", "attempt to load a binary chunk"},
        {"dofile", "local ok, message = pcall(dofile, BINARY) return message", "attempt to load a binary chunk"},
        {"load of text", "return load('return 1 + 1', 'sum', 'bt')() .. ''", "2"},
        {"load of text with an environment", "return load('return x', 'x', 't', {x = 'env'})()", "env"},
        {"loadfile of text", "return loadfile(TEXT)()", "from text"},
        {"dofile of text", "return dofile(TEXT)", "from text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string answer = Eval<std::string>(env, "(function() " + std::string(c.chunk) + " end)()");
        EXPECT_NE(answer.find(c.says), std::string::npos) << answer;
    }
}

TEST_F(ScriptLibrariesTest, DebugOffersItsReadingPartOnly) {
    ASSERT_TRUE(RunLua(env, R"(
        assert(debug.traceback('here'):find('stack traceback', 1, true))
        assert(debug.getinfo(1, 'l').currentline > 0)
        assert(require('debug') == debug)
    )"));
    for (const char* name : {"setupvalue", "upvaluejoin", "setlocal", "setmetatable", "setuservalue", "getregistry",
                             "sethook", "gethook", "debug", "getmetatable", "getupvalue", "getlocal", "upvalueid",
                             "getuservalue", "setcstacklimit"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Eval<std::string>(env, std::string("type(debug.") + name + ")"), "nil");
    }
    // What the removed functions did to the VM, tried again: the calls fail, nothing breaks.
    for (const char* hostile : {
             "debug.setupvalue(getmetatable(moon.Vector3).__call, 3, print) moon.Vector3()",
             "debug.getregistry()[1] = nil",
             "debug.setmetatable(1, {__index = function() error('numbers broken') end})",
         }) {
        SCOPED_TRACE(hostile);
        EXPECT_NE(ErrorText(env, hostile).find("attempt to call a nil value"), std::string::npos);
    }
    ASSERT_TRUE(RunLua(env, "assert(moon.Vector3(1, 2, 3).y == 2)"));
}

TEST_F(ScriptLibrariesTest, ExitAsksTheApplicationToQuit) {
    std::vector<int> codes;
    Application::SetQuitHandler([&](int code) { codes.push_back(code); });
    struct Restore {
        ~Restore() { Application::SetQuitHandler(nullptr); }
    } restore;
    ASSERT_TRUE(RunLua(env, R"(
        os.exit()
        os.exit(true)
        os.exit(0)
        os.exit(false)
        os.exit(7, true)
        after = true
    )"));
    EXPECT_EQ(codes, (std::vector<int>{0, 0, 0, 1, 7}));
    EXPECT_TRUE(Eval<bool>(env, "after")) << "the script goes on to the end of its call";
}

}  // namespace
}  // namespace moon
