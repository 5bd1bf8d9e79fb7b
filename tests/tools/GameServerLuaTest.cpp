// A Lua client, written as a game's network module is, driving the session layer
// against the reference game server one frame at a time: the connect handshake, game
// messages and their echoes, a heartbeat and its pong, the server dropping the
// connection, and the reconnect that resumes the session with the lost echo replayed.
// Frames reach the script's ListenerToc and HeartToc as the Lua host routes them.

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "game-server/GameServer.h"
#include "game-server/Script.h"
#include "lua/LuaEnv.h"
#include "lua/LuaFunction.h"
#include "lua/LuaTestSupport.h"
#include "net/CProto.h"
#include "net/NetBindings.h"

namespace moon {
namespace {

using Client::CProto;
using tools::game::GameServer;

// A state machine that moves at most one state per Step: "connecting" until the callback reports,
// then "connected", "handshake" and "session". A lost connection counts a drop and goes back to
// "connecting"; from then on the nonzero drop count selects the reconnect calls instead of the
// connect ones. A failed connect stays in "failed", so the test runs into its deadline. Results
// are kept in the global `net`, where the test can read them.
constexpr const char* CLIENT = R"lua(
    local port = ...
    net = { heard = {}, pongs = 0, heartbeats = 0, state = "connecting", sequences = {}, drops = 0 }
    function ListenerToc(bytes, socketType)
        assert(socketType == 7)
        net.heard[#net.heard + 1] = bytes
    end
    function HeartToc(bytes, socketType) net.pongs = net.pongs + 1 end

    local layer = moon.ProtoLayer()
    layer:SetType(7)
    layer:SetHeartBeatCallback(function() net.heartbeats = net.heartbeats + 1 end)
    local function open()
        layer.client:SetConnectCallback(function(ok) net.state = ok and "connected" or "failed" end)
        layer.client:Connect("127.0.0.1", port, false)
    end
    local function send(text) net.sequences[#net.sequences + 1] = layer:SendBytes2(text) end
    open()

    -- One frame of the game: answers true when the scenario is over.
    function Step()
        layer.client:Update()
        local state = net.state
        if state == "connected" then
            if net.drops > 0 then layer:DoReconnect() else layer:DoConnect() end
            net.state = "handshake"
        elseif state == "handshake" then
            local check = net.drops > 0 and layer.DoCheckReconnectBack or layer.DoCheckConnectBack
            if check(layer) == 2 then
                net.state = "session"
                net.guid = net.guid or layer.guid
                if net.drops == 0 then send("a") send("b") else send("c") layer:SendHeartbeat() end
            end
        elseif state == "session" then
            layer:ReceiveAll()
            if not layer.client.ConnectedSimple then
                net.drops = net.drops + 1
                layer:Close(false)
                net.state = "connecting"
                open()
            elseif #net.heard == 3 and net.pongs == 1 then
                net.received = layer.m_recvPackId
                layer:Close(true)
                return true
            end
        end
        return false
    end
)lua";

TEST(GameServerLuaTest, AScriptConnectsExchangesAndResumesItsSession) {
    // The script sends "a" and "b" on the first connection and "c" only after a drop, so the
    // server must cut the connection for the scenario to end. Starting from 41, the three messages
    // get the numbers 42, 43 and 44.
    auto script = tools::game::ParseGameScript(R"({"startSequence": 41, "dropAfterFrames": 2})");
    ASSERT_TRUE(script) << script.error();
    GameServer server({.script = *script, .threads = 2});
    ASSERT_TRUE(server.Start());

    LuaEnv env;
    BindNet(env);
    // Wrapped in a function so that the script's `...` receives the port. The globals exist only
    // once Start has run, so ListenerToc, HeartToc and Step have to be looked up after that call.
    ASSERT_TRUE(test::RunLua(env, "function Start(...) " + std::string(CLIENT) + " end"));
    ASSERT_TRUE(test::RunLua(env, "Start(" + std::to_string(server.port()) + ")"));
    // The host's routing: frames cut out of a buffer go to the scripts' globals.
    using Toc = LuaFunction<void(std::span<const std::uint8_t>, std::uint8_t)>;
    Toc listener = env.Global<Toc::Signature>("ListenerToc");
    Toc heart = env.Global<Toc::Signature>("HeartToc");
    CProto::ListenerToc = [&](std::span<const std::uint8_t> frame, std::uint8_t type) { listener(frame, type); };
    CProto::HeartToc = [&](std::span<const std::uint8_t> frame, std::uint8_t type) { heart(frame, type); };
    // The hooks are static and refer to locals of this test. Declared after those locals, this
    // guard is destroyed before them and clears the hooks on each way out, a failed ASSERT
    // included.
    struct Unhook {
        ~Unhook() {
            CProto::ListenerToc = nullptr;
            CProto::HeartToc = nullptr;
        }
    } unhook;

    LuaFunction<bool()> step = env.Global<bool()>("Step");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool done = false;
    // The step comes before the clock check, so a step that finishes the scenario counts even if
    // the deadline has just passed, and Step is not called again afterwards.
    while (!(done = step()) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(done) << "state " << test::Eval<std::string>(env, "net.state");

    // The literals are split because \x takes in every hex digit that follows: "\x03a" would be
    // the single character 0x3a.
    EXPECT_EQ(test::Eval<std::string>(env, "table.concat(net.heard, ',')"), "\x03" "a,\x03" "b,\x03" "c");
    EXPECT_EQ(test::Eval<std::string>(env, "table.concat(net.sequences, ',')"), "42,43,44");
    EXPECT_EQ(test::Eval<int>(env, "net.drops"), 1);
    EXPECT_EQ(test::Eval<int>(env, "#net.guid"), 16);
    // Three echoes and one pong were handled, and the id is expected at 3, so the pong must not
    // advance it.
    EXPECT_EQ(test::Eval<int>(env, "net.received"), 3);
    EXPECT_EQ(test::Eval<int>(env, "net.heartbeats"), 1);
    const auto stats = server.stats();
    // One session and one resumption show that the second connection took up the old session
    // instead of opening another.
    EXPECT_EQ(stats.sessions, 1u);
    EXPECT_EQ(stats.resumed, 1u);
}

}  // namespace
}  // namespace moon
