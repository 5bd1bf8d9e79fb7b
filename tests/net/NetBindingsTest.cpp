// The connection's callbacks as scripts set them: a callback may clear itself (the
// usual one-shot) and then fail, and the connection goes on; a callback that refers
// to its own connection does not keep the connection alive once the script drops it.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "TcpPeer.h"
#include "engine/Engine.h"
#include "engine/Resolver.h"
#include "lua/LuaEnv.h"
#include "lua/LuaTestSupport.h"
#include "net/NetBindings.h"
#include "net/ProtoLayer.h"
#include "net/SocketLayer.h"
#include "telemetry/RecordMsg.h"

namespace moon {
namespace {

class NetBindingsTest : public testing::Test {
protected:
    void SetUp() override {
        RecordMsg::Reset();
        BindNet(env);
    }
    void TearDown() override {
        Resolver::ClearOverrides();
        RecordMsg::Reset();
    }

    // Runs `chunk` with the peer's port as PORT.
    testing::AssertionResult Run(const std::string& chunk, int port = 0) {
        return test::RunLua(env, "local PORT = " + std::to_string(port) + "\n" + chunk);
    }

    Engine engine;
    LuaEnv env;
    test::ConsoleCapture console;
};

TEST_F(NetBindingsTest, AConnectCallbackThatClearsItselfAndFailsIsReportedOnce) {
    Resolver::SetOverride("nowhere.moonframe.test", std::nullopt);
    ASSERT_TRUE(Run(R"(
        sock = moon.SocketLayer()
        calls = 0
        sock:SetConnectCallback(function(ok)
            calls = calls + 1
            sock:SetConnectCallback(nil)
            error("connect callback failed")
        end)
        sock:Connect("nowhere.moonframe.test", 4000, false)
        for _ = 1, 3 do sock:Update() end
        assert(calls == 1, calls)
    )"));
    EXPECT_EQ(env.errorCount(), 1);
}

TEST_F(NetBindingsTest, AHeartbeatCallbackThatClearsItselfAndFailsIsReportedOnce) {
    test::TcpPeer peer;
    ASSERT_TRUE(Run(R"(
        layer = moon.ProtoLayer()
        layer:SetType(7)
        beats = 0
        layer:SetHeartBeatCallback(function()
            beats = beats + 1
            layer:SetHeartBeatCallback(nil)
            error("heartbeat callback failed")
        end)
        layer.client:Connect("127.0.0.1", PORT, false)
    )",
                    peer.port()));
    // Two pongs: the first reaches the callback, the second finds it cleared.
    peer.Send(std::string{0, 1, 6} + std::string{0, 1, 6});
    ASSERT_TRUE(Run(R"(
        local deadline = os.clock() + 5
        while beats == 0 and os.clock() < deadline do
            layer.client:Update()
            layer:ReceiveAll()
        end
        for _ = 1, 10 do layer:ReceiveAll() end
        assert(beats == 1, beats)
    )"));
    EXPECT_EQ(env.errorCount(), 1);
}

// Callbacks that refer to their own connection form a cycle through C++: the script
// drops the connection, and the connection still goes.
TEST_F(NetBindingsTest, ACallbackThatRefersToItsOwnConnectionDoesNotKeepItAlive) {
    struct Case {
        const char* name;
        const char* script;  // makes `held`, the object to watch, and drops every reference to it
        const char* type;    // what `held` is
    } cases[] = {
        {"a socket's connect callback", "held = moon.SocketLayer() local s = held s:SetConnectCallback(function() print(s) end)",
         "SocketLayer"},
        {"a layer's heartbeat callback", "held = moon.ProtoLayer() local l = held l:SetHeartBeatCallback(function() print(l) end)",
         "ProtoLayer"},
        {"its socket's connect callback", "held = moon.ProtoLayer() local l = held l.client:SetConnectCallback(function() print(l) end)",
         "ProtoLayer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Run(c.script));
        std::weak_ptr<void> watched;
        if (std::string(c.type) == "SocketLayer") {
            watched = test::Eval<std::shared_ptr<SocketLayer>>(env, "held");
        } else {
            watched = test::Eval<std::shared_ptr<ProtoLayer>>(env, "held");
        }
        ASSERT_TRUE(Run("held = nil"));
        for (int round = 0; round < 3; ++round) env.FullGc();
        EXPECT_TRUE(watched.expired());
    }
}

// A callback set on a connection C++ holds (a layer's socket) lives as long as the
// connection, whatever the script keeps of it.
TEST_F(NetBindingsTest, ACallbackOnAConnectionCppHoldsIsKeptWithIt) {
    Resolver::SetOverride("nowhere.moonframe.test", std::nullopt);
    ASSERT_TRUE(Run(R"(
        layer = moon.ProtoLayer()
        layer.client:SetConnectCallback(function(ok) answered = ok == false end)
    )"));
    for (int round = 0; round < 3; ++round) env.FullGc();
    ASSERT_TRUE(Run(R"(
        layer.client:Connect("nowhere.moonframe.test", 4000, false)
        layer.client:Update()
        assert(answered, "the callback was kept")
    )"));
}

}  // namespace
}  // namespace moon
