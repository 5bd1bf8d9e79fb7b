// The connection's callbacks as scripts set them: a callback may clear itself (the
// usual one-shot) and then fail, and the connection goes on; a callback that refers
// to its own connection does not keep the connection alive once the script drops it.

#include <string>

#include <gtest/gtest.h>

#include "TcpPeer.h"
#include "engine/Engine.h"
#include "engine/Resolver.h"
#include "lua/LuaEnv.h"
#include "lua/LuaTestSupport.h"
#include "net/NetBindings.h"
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

}  // namespace
}  // namespace moon
