// The reference game server against the client's own session layer over loopback
// sockets: the connect handshake and echoes, heartbeats, a dropped connection resumed
// by guid with the lost answers replayed, the gateway step, upstream frames out of
// step refused, replies split byte by byte with pushes between them, the script's
// checks, and the tool's command line.

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game-server/GameServer.h"
#include "game-server/Script.h"
#include "net/CProto.h"
#include "net/ProtoLayer.h"
#include "support/TempDir.h"
#include "shared/Files.h"

namespace moon {
namespace {

using Client::CProto;
using tools::game::EventKind;
using tools::game::GameServer;
using tools::game::GameServerOptions;
using tools::game::ParseGameScript;
using tools::game::ServerEvent;

// The span borrows the string's bytes, without the closing zero. A temporary built from a literal
// lasts until the end of the full expression, so the result can go straight into a call but must
// not be kept in a variable.
std::span<const std::uint8_t> View(const std::string& text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Calls `step` as frames would until it answers true, for up to five seconds.
template <class Step>
bool Poll(Step step) {
    // The steady clock is not moved by changes to the system time. The deadline is looked at only
    // after a step has answered false, so `step` runs at least once, and a step that succeeds late
    // still counts.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!step()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A server started on a script, keeping the events it reports.
class ScriptedServer {
public:
    // A constructor cannot use the ASSERT macros, which return from the function. A script that
    // fails to parse is therefore recorded as a failure and replaced by a default one, so that the
    // rest of the constructor has something to work with.
    explicit ScriptedServer(const std::string& script, bool gateway = false) {
        auto parsed = ParseGameScript(script);
        EXPECT_TRUE(parsed) << parsed.error();
        GameServerOptions options{.script = parsed ? *parsed : tools::game::GameScript{}, .threads = 2,
                                  .onEvent = [this](const ServerEvent& event) {
                                      // The server reports while the test's own thread may be
                                      // scanning the list in Await, so both take the lock.
                                      std::lock_guard lock(m_mutex);
                                      m_events.push_back(std::string(ToString(event.kind)) + " " + event.text);
                                  },
                                  .traffic = true};
        // Port 0 asks the system for any free port, which keeps tests from colliding. The port
        // that was given is read back through gatewayPort().
        if (gateway) options.gatewayPort = 0;
        m_server = std::make_unique<GameServer>(std::move(options));
        auto started = m_server->Start();
        EXPECT_TRUE(started) << started.error();
    }
    GameServer& operator*() { return *m_server; }
    GameServer* operator->() { return m_server.get(); }
    // The first event line of `kind`, once reported; empty after five seconds.
    std::string Await(EventKind kind) {
        // The space closes the kind's name, so a kind whose name merely begins with this one does
        // not match. It also means that a reported line is not empty even when its text is, so an
        // empty result stands for a timeout.
        const std::string prefix = std::string(ToString(kind)) + " ";
        std::string found;
        Poll([&] {
            std::lock_guard lock(m_mutex);
            for (const auto& line : m_events) {
                if (line.starts_with(prefix)) found = line;
            }
            return !found.empty();
        });
        return found;
    }

private:
    // Guards m_events, which the server's callback fills and Await reads.
    std::mutex m_mutex;
    std::vector<std::string> m_events;
    // Last, so it stops before the events it reports into go.
    std::unique_ptr<GameServer> m_server;
};

// Gives each test the two lists of what the client heard. The hooks in CProto are static and
// capture this fixture, so SetUp points them at the current test and TearDown clears them before
// the fixture is destroyed. Two layers in one test report into the same `heard`.
class GameServerTest : public testing::Test {
protected:
    void SetUp() override {
        // The frame is a borrowed view, so its bytes are copied to outlast the callback.
        CProto::ListenerToc = [this](std::span<const std::uint8_t> frame, std::uint8_t) {
            heard.emplace_back(frame.begin(), frame.end());
        };
        CProto::HeartToc = [this](std::span<const std::uint8_t>, std::uint8_t) { ++pongs; };
    }
    void TearDown() override {
        CProto::ListenerToc = nullptr;
        CProto::HeartToc = nullptr;
    }

    // Opens the socket and no more; the session handshake is left to the caller. Update has to be
    // pumped for the callback to be delivered, so it runs inside the poll.
    static void ConnectTo(ProtoLayer& layer, int port) {
        bool connected = false;
        layer.client->SetConnectCallback([&](bool ok) { connected = ok; });
        layer.client->Connect(GameServer::HOST, port, false);
        ASSERT_TRUE(Poll([&] {
            layer.client->Update();
            return connected;
        }));
        // The callback refers to a local flag that ends with this call, so it is taken off once
        // the connection stands.
        layer.client->SetConnectCallback(nullptr);
    }
    // Goes on from the open socket to the handshake, polling until the layer answers 2, the state
    // these tests take as done.
    static void Connect(ProtoLayer& layer, int port) {
        ConnectTo(layer, port);
        layer.DoConnect();
        ASSERT_TRUE(Poll([&] { return layer.DoCheckConnectBack() == 2; }));
    }
    // Keeps the same layer and changes only its socket, because DoReconnect needs the guid and the
    // count of received frames from the earlier session.
    static void Reconnect(ProtoLayer& layer, int port) {
        layer.Close(false);
        ConnectTo(layer, port);
        layer.DoReconnect();
        ASSERT_TRUE(Poll([&] { return layer.DoCheckReconnectBack() == 2; }));
    }
    // Pumps until `count` frames were heard in all.
    bool HearAtLeast(ProtoLayer& layer, std::size_t count) {
        return Poll([&] {
            layer.ReceiveAll();
            // One pump may deliver several frames, hence "at least". The count runs from the start
            // of the test: one that has heard 2 frames asks for 3 to wait for one more.
            return heard.size() >= count;
        });
    }
    // Pumps as the scripts' frames do (Update closes a socket whose peer has gone).
    static bool ClosedByServer(ProtoLayer& layer) {
        return Poll([&] {
            // Receiving comes before Update, so frames sent ahead of the close are read before the
            // socket is shut. The dropped-session test relies on this to hear its first answer.
            layer.ReceiveAll();
            layer.client->Update();
            return !layer.client->ConnectedSimple();
        });
    }

    // Frames in order of arrival, each with its leading byte; the server's echoes start with 03.
    std::vector<std::string> heard;
    int pongs = 0;
};

TEST_F(GameServerTest, ASessionEchoesGameMessagesAndAnswersHeartbeats) {
    ScriptedServer server(R"({"startSequence": 41})");
    ProtoLayer layer;
    int heartbeats = 0;
    layer.SetHeartBeatCallback([&] { ++heartbeats; });
    Connect(layer, server->port());
    // The handshake hands the client its starting number, and each send takes the next one: from
    // 41, "hello" goes out as 42 and "odd" as 43.
    EXPECT_EQ(layer.SendPackId(), 41);
    EXPECT_EQ(server.Await(EventKind::Connect).substr(0, 8), "connect ");

    EXPECT_EQ(layer.SendBytes2(View("hello")), 42);
    EXPECT_EQ(layer.SendBytes2(View("odd")), 43);
    layer.SendHeartbeat();
    ASSERT_TRUE(HearAtLeast(layer, 2));
    // The pong arrives through HeartToc and not in `heard`, so having both echoes does not show
    // that it has come. It needs a wait of its own.
    ASSERT_TRUE(Poll([&] {
        layer.ReceiveAll();
        return pongs == 1;
    }));
    EXPECT_EQ(heard, (std::vector<std::string>{"\x03hello", "\x03odd"}));
    EXPECT_EQ(heartbeats, 1);
    EXPECT_EQ(layer.RecvPackId(), 2);  // the pong is not counted
    const auto stats = server->stats();
    EXPECT_EQ(stats.sessions, 1u);
    // Only the two messages count as frames; the handshake does not, and the heartbeat has its own
    // counter.
    EXPECT_EQ(stats.framesIn, 2u);
    EXPECT_EQ(stats.heartbeats, 1u);
}

TEST_F(GameServerTest, ADroppedSessionResumesByGuidWithTheLostAnswersReplayed) {
    // With a start of 100, "a" is sent as 101 and "b" as 102, and "b" is the second frame, which
    // brings on the drop.
    ScriptedServer server(R"({"startSequence": 100, "dropAfterFrames": 2})");
    ProtoLayer layer;
    Connect(layer, server->port());
    const auto guid = layer.guid;
    layer.SendBytes2(View("a"));
    layer.SendBytes2(View("b"));  // the server drops the connection with its answer unsent
    ASSERT_TRUE(ClosedByServer(layer));
    // The literal is split because a hex escape takes every hex digit after it: written in one
    // piece, it would be the single byte 3a.
    EXPECT_EQ(heard, std::vector<std::string>{"\x03" "a"});

    Reconnect(layer, server->port());
    EXPECT_EQ(layer.guid, guid);
    EXPECT_EQ(layer.SendPackId(), 102);  // the last sequence the server received
    ASSERT_TRUE(HearAtLeast(layer, 2));
    EXPECT_EQ(heard.back(), "\x03" "b");
    // The replayed answer is counted like any other, so the client's number goes from 1 to 2.
    EXPECT_EQ(layer.RecvPackId(), 2);
    EXPECT_EQ(layer.SendBytes2(View("c")), 103);
    ASSERT_TRUE(HearAtLeast(layer, 3));
    EXPECT_EQ(heard.back(), "\x03" "c");
    // The client had received one frame, the answer to "a", so only the answer to "b" is left to
    // replay.
    EXPECT_NE(server.Await(EventKind::Resume).find("replaying 1 frame(s) after the client's 1"), std::string::npos);

    // A guid this server never issued resumes nothing.
    ProtoLayer stranger;
    stranger.guid = ProtoLayer::Guid{};
    ConnectTo(stranger, server->port());
    stranger.DoReconnect();
    ASSERT_TRUE(ClosedByServer(stranger));
    EXPECT_NE(server.Await(EventKind::Refuse).find("never issued"), std::string::npos);
    // Still 1 from the first layer, since the stranger's refused attempt is not counted as a
    // resume.
    EXPECT_EQ(server->stats().resumed, 1u);
}

TEST_F(GameServerTest, TheGatewayAnswersThreeBytesThenTheSessionBegins) {
    ScriptedServer server(R"({"gatewayReply": "010203"})", true);
    ASSERT_NE(server->gatewayPort(), 0);
    ProtoLayer layer;
    ConnectTo(layer, server->gatewayPort());
    layer.DoGatewayConnect(View("GATE zone=1"));
    std::optional<Bytes> reply;
    ASSERT_TRUE(Poll([&] {
        auto [state, bytes] = layer.DoCheckGatewayBack(false);
        // Each poll overwrites the reply, so what remains is the one that came with state 2.
        reply = bytes;
        return state == 2;
    }));
    // The reply still carries its two-byte length, high byte first: 0, 3 and then the three
    // scripted bytes.
    EXPECT_EQ(*reply, (Bytes{0, 3, 1, 2, 3}));
    EXPECT_NE(server.Await(EventKind::Gateway).find("11 bytes: 47415445"), std::string::npos);  // "GATE"
    layer.DoResetGatewayRev();

    // There is no second ConnectTo: the session's handshake runs over the connection the gateway
    // step has just used.
    layer.DoConnect();
    ASSERT_TRUE(Poll([&] { return layer.DoCheckConnectBack() == 2; }));
    layer.SendBytes2(View("through"));
    ASSERT_TRUE(HearAtLeast(layer, 1));
    EXPECT_EQ(heard[0], "\x03through");
    EXPECT_EQ(server->stats().gatewayConnections, 1u);
}

TEST_F(GameServerTest, FramesOutOfStepAreRefused) {
    struct Case {
        const char* name;
        std::function<Bytes(std::int32_t next)> bytes;
        const char* reason;
    };
    // `next` is the number the server expects. One less repeats a number already used and one more
    // leaves a gap, and both must fail. The last two rows are raw bytes: a length of 0, and a
    // length of 1 with the payload 9.
    const Case cases[] = {
        {"an old sequence number", [](std::int32_t next) { return CProto::WrapperBytes(View("x"), next - 1); },
         "fails its verify field"},
        {"a skipped one", [](std::int32_t next) { return CProto::WrapperBytes(View("xy"), next + 1); },
         "fails its verify field"},
        {"a frame of length 0", [](std::int32_t) { return Bytes{0, 0, 1, 2}; }, "length 0"},
        {"a one-byte frame that is no heartbeat", [](std::int32_t) { return Bytes{0, 1, 9}; }, "not a heartbeat"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh server for each row keeps the refused count at 1 and lets Await see that row's
        // reason alone.
        ScriptedServer server("{}");
        ProtoLayer layer;
        Connect(layer, server->port());
        // The bytes go straight to the socket client, since SendBytes2 would number them
        // correctly.
        layer.client->SendBytes(test.bytes(layer.SendPackId() + 1));
        EXPECT_TRUE(ClosedByServer(layer));
        EXPECT_NE(server.Await(EventKind::Refuse).find(test.reason), std::string::npos);
        EXPECT_EQ(server->stats().refused, 1u);
    }
    // Nor does a session begin with anything but a handshake.
    ScriptedServer server("{}");
    ProtoLayer layer;
    ConnectTo(layer, server->port());
    // This frame is properly wrapped, with number 0, so it is refused for what it says and not for
    // its framing.
    layer.client->SendBytes(CProto::WrapperBytes(View("\x03game"), 0));
    EXPECT_TRUE(ClosedByServer(layer));
    EXPECT_NE(server.Await(EventKind::Refuse).find("neither a connect nor a reconnect"), std::string::npos);
}

TEST_F(GameServerTest, RepliesSplitByteByByteArriveWholeBesidePushes) {
    // 6869 is "hi" in hex, so "hi there" gets two frames, 03 01 and its echo. "unanswered" falls
    // through to the second rule, which has no frames.
    ScriptedServer server(R"({
        "onMessage": [{"match": "6869", "frames": ["0301", "echo"]}, {"frames": []}],
        "push": {"everyMs": 5, "frame": "03aabb", "times": 3},
        "splitReplies": {"bytes": 1, "pauseMs": 0}
    })");
    ProtoLayer layer;
    Connect(layer, server->port());
    layer.SendBytes2(View("hi there"));
    layer.SendBytes2(View("unanswered"));
    // Two answers and three pushes make the five.
    ASSERT_TRUE(HearAtLeast(layer, 5));
    std::vector<std::string> answers, pushes;
    // Pushes run on a timer and may land before, between or after the answers, so the frames are
    // sorted by content. Only the order among the answers is checked.
    for (const auto& frame : heard) (frame == "\x03\xaa\xbb" ? pushes : answers).push_back(frame);
    EXPECT_EQ(answers, (std::vector<std::string>{"\x03\x01", "\x03hi there"}));
    EXPECT_EQ(pushes.size(), 3u);
    EXPECT_EQ(layer.RecvPackId(), 5);
    EXPECT_EQ(server->stats().framesIn, 2u);
}

TEST(GameScriptTest, EveryFieldIsCheckedAndNamed) {
    struct Case {
        const char* json;
        const char* problem;
    };
    // Each problem is text the error must contain, for most rows the path of the offending key. In
    // "0g" the g is no hex digit, 1.5 is above the largest probability, and "0100" gives two bytes
    // where the accepted reply above has three.
    const Case cases[] = {
        {"[]", "object"},
        {"{\"onMesage\": \"echo\"}", "onMesage: unknown key"},
        {"{\"onMessage\": \"shout\"}", "onMessage"},
        {"{\"onMessage\": [{\"match\": \"0g\"}]}", "onMessage[0].match"},
        {"{\"push\": {\"everyMs\": 0, \"frame\": \"03\"}}", "push.everyMs"},
        {"{\"dropProbability\": 1.5}", "dropProbability"},
        {"{\"splitReplies\": {\"bytes\": 0}}", "splitReplies.bytes"},
        {"{\"gatewayReply\": \"0100\"}", "gatewayReply"},
        {"{\"startSequence\": -1}", "startSequence"},
        {"{\"keepFrames\": 0}", "keepFrames"},
        {"{", "JSON"},
    };
    for (const auto& test : cases) {
        auto script = ParseGameScript(test.json);
        ASSERT_FALSE(script) << test.json;
        EXPECT_NE(script.error().find(test.problem), std::string::npos) << test.json << ": " << script.error();
    }

    auto script = ParseGameScript(R"({"onMessage": [{"match": "0a", "frames": ["0301ff", "echo"]}],
                                      "dropAfterFrames": 3, "delayMs": 20, "splitReplies": true, "seed": 7})");
    ASSERT_TRUE(script) << script.error();
    const Bytes payload{0x0a, 0x0b};
    // The payload 0a 0b begins with the match 0a, so it gets the literal 03 01 ff and then the
    // echo, which is the payload behind an added 03.
    EXPECT_EQ(script->Answer(payload), (std::vector<Bytes>{{0x03, 0x01, 0xff}, {0x03, 0x0a, 0x0b}}));
    EXPECT_TRUE(script->Answer(Bytes{0x0b}).empty());
    EXPECT_EQ(script->dropAfterFrames, 3);
    EXPECT_EQ(script->delay, std::chrono::milliseconds(20));
    ASSERT_TRUE(script->split);
    // A plain true stands for pieces of one byte.
    EXPECT_EQ(script->split->bytes, 1u);
}

// The output of `command` run through the shell, and its exit status.
std::pair<std::string, int> RunTool(const std::string& command) {
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {"", -1};
    std::string output;
    char buffer[512];
    while (std::size_t got = std::fread(buffer, 1, sizeof(buffer), pipe)) output.append(buffer, got);
    // pclose waits for the command to end, so the pipe is read to its end first. Only standard
    // output comes through it, which is why the callers add 2>&1.
    const int status = pclose(pipe);
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(GameServerToolTest, PrintsItsPortsAndStopsWhenItsInputEnds) {
    const std::string tool = MOON_GAME_SERVER_EXE;
    // Input from /dev/null ends at once, so the tool starts, prints its ports and its closing
    // stats, and exits without a signal. Both ports are 0, so a port already in use cannot fail
    // the test.
    auto [output, status] = RunTool(tool + " --port 0 --gateway-port 0 --exit-on-stdin-eof </dev/null 2>&1");
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(output.starts_with("game-server: listening on 127.0.0.1:")) << output;
    EXPECT_NE(output.find(", gateway 127.0.0.1:"), std::string::npos) << output;
    EXPECT_NE(output.find("game-server: stats connections=0"), std::string::npos) << output;

    test::TempDir dir;
    const auto script = dir.path() / "bad.json";
    ASSERT_TRUE(tools::WriteFileBytes(script, View(R"({"delayMs": "soon"})")));
    // std::tie assigns to the two names bound above. The script is refused with status 2, and the
    // message names both the file and the field.
    std::tie(output, status) = RunTool(tool + " --script " + script.string() + " </dev/null 2>&1");
    EXPECT_EQ(status, 2);
    EXPECT_NE(output.find("bad.json: delayMs"), std::string::npos) << output;
}

}  // namespace
}  // namespace moon
