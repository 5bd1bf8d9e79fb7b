// The session layer against a loopback peer that answers byte for byte what a test
// sends: handshake replies split across reads or followed by a game frame, frames
// counted and delivered by type, sequence numbers, the reconnect request, the gateway
// step, and hostile input (split frames, floods, a frame too large for the buffer).

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/CProto.h"
#include "net/ProtoLayer.h"
#include "telemetry/RecordMsg.h"
#include "TcpPeer.h"

namespace moon {
namespace {

using Client::CProto;

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::span<const std::uint8_t> View(const std::string& text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}
// A downstream frame: length, type, body.
std::string Down(char type, const std::string& body) {
    const std::size_t length = body.size() + 1;
    return std::string{static_cast<char>(length >> 8), static_cast<char>(length & 0xFF), type} + body;
}
const std::string GUID = "0123456789abcdef";
std::string ConnectReply(std::uint32_t sequence) {
    return Down(2, GUID + std::string{static_cast<char>(sequence >> 24), static_cast<char>(sequence >> 16),
                                      static_cast<char>(sequence >> 8), static_cast<char>(sequence)});
}

class ProtoLayerTest : public testing::Test {
protected:
    void SetUp() override {
        RecordMsg::Reset();
        CProto::ListenerToc = [this](std::span<const std::uint8_t> frame, std::uint8_t type) {
            heard.push_back("buff " + std::to_string(type) + " " + std::string(frame.begin(), frame.end()) +
                            " count " + std::to_string(layer.RecvPackId()));
        };
        CProto::HeartToc = [this](std::span<const std::uint8_t>, std::uint8_t type) {
            heard.push_back("pong " + std::to_string(type));
        };
        layer.SetType(7);
        layer.SetHeartBeatCallback([this] { heard.push_back("heartbeat callback"); });
    }
    void TearDown() override {
        CProto::ListenerToc = nullptr;
        CProto::HeartToc = nullptr;
        RecordMsg::Reset();
    }
    void ConnectTo(const test::TcpPeer& peer) {
        bool connected = false;
        layer.client->SetConnectCallback([&](bool ok) { connected = ok; });
        layer.client->Connect("127.0.0.1", peer.port(), false);
        ASSERT_TRUE(Poll([&] {
            layer.client->Update();
            return connected;
        }));
        layer.client->SetConnectCallback(nullptr);
    }
    // Calls `step` as frames would until it answers true, for up to five seconds.
    template <class Step>
    static bool Poll(Step step) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!step()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Connects, runs the connect handshake with the reply (and what follows it).
    void Handshake(test::TcpPeer& peer, std::uint32_t sequence, const std::string& after = "") {
        ConnectTo(peer);
        layer.DoConnect();
        ASSERT_EQ(peer.WaitFor(5).size(), 5u);
        peer.Send(ConnectReply(sequence) + after);
        ASSERT_TRUE(Poll([&] { return layer.DoCheckConnectBack() == 2; }));
    }
    // Pumps until `count` lines were heard.
    bool HearAtLeast(std::size_t count) {
        return Poll([&] {
            layer.ReceiveAll();
            return heard.size() >= count;
        });
    }

    ProtoLayer layer;
    std::vector<std::string> heard;
};

TEST_F(ProtoLayerTest, AReplyInTwoChunksCompletesOnTheSecondCheck) {
    test::TcpPeer peer;
    ConnectTo(peer);
    layer.DoConnect();
    const std::uint8_t connect[] = {2};
    EXPECT_EQ(peer.WaitFor(5), Text(CProto::WrapperBytes(connect, 0)));
    const std::string reply = ConnectReply(41);
    peer.Send(reply.substr(0, 10));
    ASSERT_TRUE(Poll([&] {
        EXPECT_EQ(layer.DoCheckConnectBack(), 0);
        return layer.RecvLen() == 10;
    }));
    peer.Send(reply.substr(10));
    ASSERT_TRUE(Poll([&] { return layer.DoCheckConnectBack() == 2; }));
    ASSERT_TRUE(layer.guid);
    EXPECT_EQ(std::string(layer.guid->begin(), layer.guid->end()), GUID);
    EXPECT_EQ(layer.SendPackId(), 41);
    EXPECT_EQ(layer.RecvLen(), 0);

    // The first game frame goes out with the server's number plus one.
    const std::string payload = "move";
    EXPECT_EQ(layer.SendBytes2(View(payload)), 42);
    EXPECT_EQ(peer.WaitFor(5 + 8).substr(5), Text(CProto::WrapperBytes(View(payload), 42)));
}

TEST_F(ProtoLayerTest, FramesAfterTheReplyWaitForThePumpAndAreCountedByType) {
    test::TcpPeer peer;
    // The game frame in the reply's chunk stays buffered through the check.
    Handshake(peer, 9, Down(3, "hello"));
    EXPECT_TRUE(heard.empty());
    EXPECT_GT(layer.RecvLen(), 0);
    peer.Send(Down(6, "") + Down(5, "") + Down(4, "{}") + Down(3, "again"));
    ASSERT_TRUE(HearAtLeast(4));
    // Counted after ListenerToc returns; pong and ping count nothing, type 4 counts.
    EXPECT_EQ(heard, (std::vector<std::string>{"buff 7 \x03hello count 0", "pong 7", "heartbeat callback",
                                               "buff 7 \x03" "again count 2"}));
    EXPECT_EQ(layer.RecvPackId(), 3);
}

TEST_F(ProtoLayerTest, AResumedSessionSendsItsGuidAndCount) {
    {
        test::TcpPeer peer;
        Handshake(peer, 100);
        peer.Send(Down(3, "a") + Down(3, "b"));
        ASSERT_TRUE(HearAtLeast(2));
        layer.Close(false);
    }
    EXPECT_FALSE(layer.client->ConnectedSimple());
    test::TcpPeer again;
    ConnectTo(again);
    layer.DoReconnect();
    Bytes payload{2, 0, 0, 0, 2};
    payload.insert(payload.end(), GUID.begin(), GUID.end());
    EXPECT_EQ(again.WaitFor(25), Text(CProto::WrapperBytes(payload, 0)));
    again.Send(std::string("\x00\x05\x02\x00\x00\x01\x2C", 7));
    ASSERT_TRUE(Poll([&] { return layer.DoCheckReconnectBack() == 2; }));
    EXPECT_EQ(layer.SendPackId(), 300);
    EXPECT_EQ(layer.RecvPackId(), 2);

    layer.Close(true);
    EXPECT_FALSE(layer.guid);
    EXPECT_EQ(layer.SendPackId(), 0);
    EXPECT_EQ(layer.RecvPackId(), 0);
}

TEST_F(ProtoLayerTest, UnexpectedRepliesStayInTheBuffer) {
    test::TcpPeer peer;
    ConnectTo(peer);
    layer.DoConnect();
    // A connect reply too short to hold a guid is not one.
    peer.Send(Down(2, "short") + ConnectReply(1));
    ASSERT_TRUE(Poll([&] { return layer.DoCheckConnectBack() == 1; }));
    EXPECT_EQ(layer.DoCheckConnectBack(), 1);
    EXPECT_FALSE(layer.guid);
    layer.DoReconnect();  // without a guid: logged, nothing sent
    EXPECT_EQ(layer.DoCheckReconnectBack(), 0);
}

TEST_F(ProtoLayerTest, TheGatewayAnswersThreeBytesThenTheSessionGoesOn) {
    test::TcpPeer peer;
    Handshake(peer, 5);
    peer.Send(Down(3, "x"));
    ASSERT_TRUE(HearAtLeast(1));
    ASSERT_EQ(layer.RecvPackId(), 1);

    const std::string request = "GATE 1";
    layer.DoGatewayConnect(View(request));
    EXPECT_EQ(peer.WaitFor(5 + request.size()).substr(5), request);
    EXPECT_EQ(std::get<0>(layer.DoCheckGatewayBack(true)), 0);
    peer.Send(std::string("\x01\x00\x00", 3));
    std::optional<Bytes> reply;
    ASSERT_TRUE(Poll([&] {
        auto [state, bytes] = layer.DoCheckGatewayBack(true);
        reply = bytes;
        return state == 2;
    }));
    EXPECT_EQ(Text(*reply), std::string("\x00\x03\x01\x00\x00", 5));
    EXPECT_EQ(layer.RecvPackId(), 1);  // kept on a reconnect

    layer.DoGatewayConnect(View(request));
    peer.Send(std::string("\x01\x00\x00", 3));
    ASSERT_TRUE(Poll([&] { return std::get<0>(layer.DoCheckGatewayBack(false)) == 2; }));
    EXPECT_EQ(layer.RecvPackId(), 0);
    layer.DoResetGatewayRev();
    EXPECT_EQ(layer.RecvLen(), 0);
}

TEST_F(ProtoLayerTest, SplitFramesAndFloodsArriveWhole) {
    test::TcpPeer peer;
    Handshake(peer, 1);
    // One frame a byte at a time, each byte its own segment.
    const std::string split = Down(3, "split");
    for (char c : split) {
        peer.Send(std::string(1, c));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        layer.ReceiveAll();
    }
    ASSERT_TRUE(HearAtLeast(1));
    // Two thousand frames at once: far more than one read of 1,024 bytes.
    std::string flood;
    for (int i = 0; i < 2000; ++i) flood += Down(3, std::to_string(i));
    peer.Send(flood);
    ASSERT_TRUE(HearAtLeast(2001));
    EXPECT_EQ(heard[1], "buff 7 \x03" "0 count 1");
    EXPECT_EQ(heard.back(), "buff 7 \x03" "1999 count 2000");
}

TEST_F(ProtoLayerTest, AFrameThatCanNeverFitClosesTheConnection) {
    test::TcpPeer peer;
    Handshake(peer, 1);
    // 65,535 bytes declared: 65,537 in all, more than the buffer holds.
    peer.Send(std::string("\xFF\xFF\x03", 3) + std::string(3000, 'g'));
    ASSERT_TRUE(Poll([&] {
        layer.ReceiveAll();
        return !layer.client->ConnectedSimple();
    }));
    EXPECT_EQ(layer.RecvLen(), 0);
    EXPECT_TRUE(heard.empty());
    EXPECT_GT(RecordMsg::queuedCount(), 0u);
}

}  // namespace
}  // namespace moon
