// How the monitor comes up: handed the game's VM by the Lua host and started by the
// scripts, announced to the registry with its address and token (or not, when stealthy),
// and on the first port from `port` below `maxPort` that is free.
#include "ProbeTest.h"

#include "engine/Device.h"
#include "luahost/MainLua.h"
#include "lua/LuaTestSupport.h"
#include "probe/ProbeBindings.h"

namespace moon::test {
namespace {

using ProbeStartTest = ProbeTest;

TEST_F(ProbeStartTest, TheHostHandsOverItsVmAndTheScriptsStartTheMonitorInIt) {
    ScopedBinders binders{&BindProbe};
    MainLua::HandOverToMonitor = &LuaProbeManager::Init;
    MainLua::LuaDic["LuaStart"] = R"(
        greeting = "from the game"
        function FirstInit()
            moon.LuaProbeManager.StartWebServer()
            local probe = moon.LuaProbeManager.luaProbe
            probe.port = 0
            probe.maxPort = 1
        end
    )";
    SceneObject& controller = SceneObject::Create("MainController");
    MainLua* game = controller.AddComponent<MainLua>();
    ASSERT_TRUE(game && game->entryScriptRan());
    EXPECT_EQ(LuaProbeManager::luaEnv(), game->luaEnv());
    game->FirstInit();
    LuaProbe* probe = controller.GetComponent<LuaProbe>();
    ASSERT_TRUE(probe);
    ASSERT_TRUE(StepUntil(engine, [&] { return probe->servingPort() != 0; }));
    auto client = Connect(*probe);
    ASSERT_TRUE(client);
    auto reply = RunWhileStepping(*client, "hello@test.lua", "return greeting");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, Delimited("03@ from the game "));

    Object::DestroyImmediate(game);
    EXPECT_EQ(LuaProbeManager::luaEnv(), nullptr);
    reply = RunWhileStepping(*client, "hello@test.lua", "return greeting");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, Delimited("00@the game's Lua environment is gone"));

    client.reset();
    Object::DestroyImmediate(&controller);
    MainLua::HandOverToMonitor = nullptr;
    MainLua::LuaDic.clear();
}

TEST_F(ProbeStartTest, TheRegistryLearnsWhereTheMonitorIsAndItsToken) {
    DeviceDescription device;
    device.deviceName = "bench rig 1";
    device.deviceModel = "PC/x86";
    Device::Set(device);
    LuaProbe* probe = Start();
    ASSERT_TRUE(probe);
    // The first announcement goes out before the server takes connections.
    ASSERT_TRUE(Connect(*probe));
    auto pulses = Pulses();
    ASSERT_EQ(pulses.size(), 1u);
    std::string port = std::to_string(probe->servingPort());
    EXPECT_EQ(pulses[0], (std::map<std::string, std::string>{{"ip", "127.0.0.1"},
                                                             {"port", port},
                                                             {"type", "Desktop"},
                                                             {"name", "bench rig 1"},
                                                             {"model", "PC/x86"},
                                                             {"project", "probe test"},
                                                             {"key", "k3y"},
                                                             {"platform", "Android"},
                                                             {"token", probe->accessToken()}}));
    ASSERT_TRUE(StepUntil(engine, [&] { return !probe->pulseUrl.empty(); }));
    EXPECT_EQ(probe->pulseUrl, registry.Url("/pulse?ip=") + "127.0.0.1&port=" + port +
                                   "&type=Desktop&name=bench%20rig%201&model=PC%2Fx86&project=probe%20test&key=k3y"
                                   "&platform=Android&token=" + probe->accessToken());
    EXPECT_EQ(probe->localIp, "127.0.0.1");
    EXPECT_TRUE(HasLine(ConsoleKind::Log, "LuaProbe：服务启动成功！-> 127.0.0.1:" + port));
    Device::Reset();
}

TEST_F(ProbeStartTest, AStealthyMonitorServesWithoutAnnouncingItself) {
    LuaProbe* probe = Start([](LuaProbe& monitor) { monitor.isStealth = true; });
    ASSERT_TRUE(probe);
    ASSERT_TRUE(Connect(*probe));
    for (int frame = 0; frame < 3; ++frame) engine.Step(0.02);
    EXPECT_TRUE(Pulses().empty());
    EXPECT_EQ(probe->pulseUrl, "");
}

TEST_F(ProbeStartTest, APortInUseIsSkippedForTheNextOfTheRange) {
    TestHttpServer occupant;
    int taken = occupant.Start();
    LuaProbeManager::StartWebServer();
    LuaProbe* only = LuaProbeManager::luaProbe();
    ASSERT_TRUE(only);
    only->port = taken;
    only->maxPort = taken + 1;
    EXPECT_TRUE(StepUntil(engine, [&] { return HasLine(ConsoleKind::Warning, "LuaProbe：出错了！ -> "); }));
    for (int frame = 0; frame < 3; ++frame) engine.Step(0.02);
    EXPECT_EQ(only->servingPort(), 0) << "every port of the range failed";
    Object::DestroyImmediate(only);

    LuaProbe* probe = Start([&](LuaProbe& monitor) {
        monitor.port = taken;
        monitor.maxPort = taken + 30;
    });
    ASSERT_TRUE(probe);
    EXPECT_GT(probe->servingPort(), taken);
    EXPECT_LT(probe->servingPort(), taken + 30);
    EXPECT_TRUE(Connect(*probe));
}

}  // namespace
}  // namespace moon::test
