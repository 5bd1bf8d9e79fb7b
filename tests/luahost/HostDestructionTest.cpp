// Scripts that destroy the Lua host's own object while the host's code runs: from a
// frame's Update, from ondestroy, from a finalizer that runs while the VM closes, and at
// the end of a frame. The host's destruction runs once, nothing is freed while it still
// runs (the sanitizers watch), and the host then reads as destroyed.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "luahost/MainLua.h"

namespace moon {
namespace {

constexpr double FRAME = 0.02;

constexpr const char* REPORTING = R"(
function DestroyGame() print("script: DestroyGame") end
function ondestroy() print("script: ondestroy") end
function DestroyHost() moon.Object.DestroyImmediate(moon.SceneObject.Find("MainController")) end
)";

TEST(HostDestructionTest, AScriptThatDestroysTheHostsObjectEndsTheHostOnce) {
    struct Case {
        const char* name;
        const char* script;         // after REPORTING
        bool testDestroysTheHost;  // the quit path destroys the host, as the client does
        std::vector<std::string> says;
    } cases[] = {
        {"DestroyImmediate in Update", "function Update() DestroyHost() end", false, {"ondestroy", "DestroyGame"}},
        {"DestroyImmediate in Update, then an error", "function Update() DestroyHost() error('after') end", false,
         {"ondestroy", "DestroyGame"}},
        {"Destroy in Update", "function Update() moon.Object.Destroy(moon.SceneObject.Find('MainController')) end",
         false, {"ondestroy", "DestroyGame"}},
        {"DestroyImmediate in ondestroy", "function ondestroy() print('script: ondestroy') DestroyHost() end", true,
         {"ondestroy", "DestroyGame"}},
        {"DestroyImmediate in a finalizer while the VM closes",
         "keep = setmetatable({}, {__gc = function() DestroyHost() end})", true, {"ondestroy", "DestroyGame"}},
        {"DestroyImmediate of an object kept for a finalizer while the VM closes",
         "local object = moon.SceneObject.Find('MainController') "
         "keep = setmetatable({}, {__gc = function() moon.Object.DestroyImmediate(object) end})",
         true, {"ondestroy", "DestroyGame"}},
        // The entry points are looked up after the entry script: only DestroyGame is there yet.
        {"DestroyImmediate in the entry script", "DestroyHost()", false, {"DestroyGame"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine;
        SceneObject& controller = SceneObject::Create("MainController");
        MainLua::LuaDic["LuaStart"] = std::string(REPORTING) + c.script;
        std::vector<std::string> lines;
        ScopedConsoleSubscription console([&](const ConsoleLine& line) {
            if (line.text.starts_with("script: ")) lines.push_back(line.text.substr(8));
        });
        Handle<MainLua> host(controller.AddComponent<MainLua>());
        if (host) host->FirstInit();
        for (int frame = 0; frame < 3 && host; ++frame) engine.Step(FRAME);
        if (c.testDestroysTheHost) {
            ASSERT_TRUE(host);
            engine.Quit();
            Object::DestroyImmediate(host.get());
            lines.erase(lines.begin());  // the quit's own DestroyGame
        }
        for (int frame = 0; frame < 3; ++frame) engine.Step(FRAME);
        EXPECT_FALSE(host) << "the host reads as destroyed";
        EXPECT_EQ(MainLua::Instance(), nullptr);
        EXPECT_TRUE(MainLua::HostDestroyed());
        EXPECT_EQ(lines, c.says);
        MainLua::LuaDic.clear();
    }
}

TEST(HostDestructionTest, ANewHostIsNotDestroyed) {
    Engine engine;
    SceneObject& controller = SceneObject::Create("MainController");
    MainLua::LuaDic["LuaStart"] = "";
    MainLua* host = controller.AddComponent<MainLua>();
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(MainLua::HostDestroyed());
    Object::DestroyImmediate(host);
    EXPECT_TRUE(MainLua::HostDestroyed());
}

}  // namespace
}  // namespace moon
