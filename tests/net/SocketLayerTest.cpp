// The socket layer against real loopback peers: connect results only through Update,
// addresses without a lookup, the Resolver table, IPv6, a peer that closes, sends in
// order with the large and one-byte reports, and closing twice.

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CrashReporter.h"
#include "engine/Resolver.h"
#include "net/SocketLayer.h"
#include "telemetry/RecordMsg.h"
#include "TcpPeer.h"

namespace moon {
namespace {

// Keeps the crash reports a test makes.
class RecordingCrashReporter final : public CrashReporter {
public:
    void Start(std::string_view) override {}
    void SetUserId(std::string_view) override {}
    void ReportException(const HandledException& exception) override {
        // The lock allows a report to come from a thread other than the test's own. A test that
        // reads reports takes the same mutex.
        std::lock_guard lock(mutex);
        reports.push_back(exception);
    }
    std::mutex mutex;
    std::vector<HandledException> reports;
};

class SocketLayerTest : public testing::Test {
protected:
    void SetUp() override {
        // The message queue, the crash reporter and the resolver table are shared by the whole
        // process, so they are set here or by a test and put back in TearDown.
        RecordMsg::Reset();
        CrashReporter::Install(crashes);
        // The callback only appends, so results shows how often it ran as well as what it was
        // told.
        layer.SetConnectCallback([this](bool connected) { results.push_back(connected); });
    }
    void TearDown() override {
        // The layer is closed first, while the reporter it may still call is installed.
        layer.Close();
        CrashReporter::Install(nullptr);
        Resolver::ClearOverrides();
        RecordMsg::Reset();
    }
    // Runs Update as a frame loop would until `done` or five seconds have passed.
    template <class Done>
    bool UpdateUntil(Done done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The condition is tested before the first Update, so one that already holds returns
        // without pumping the layer. On a timeout the answer is false and the caller's assertion
        // fails, so a lost event cannot hang the run.
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            layer.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool ConnectTo(const std::string& host, int port) {
        layer.Connect(host, port, false);
        return UpdateUntil([&] { return !results.empty(); }) && results.back();
    }

    // The fixture keeps its own pointer so that tests can read the reports. It is declared before
    // layer and therefore outlives it.
    std::shared_ptr<RecordingCrashReporter> crashes = std::make_shared<RecordingCrashReporter>();
    SocketLayer layer;
    std::vector<bool> results;
};

TEST_F(SocketLayerTest, NumericAddressesAndTableNamesConnect) {
    test::TcpPeer peer;
    ASSERT_TRUE(ConnectTo("127.0.0.1", peer.port()));
    EXPECT_TRUE(layer.Connected());
    EXPECT_EQ(layer.serverHost, "127.0.0.1");
    EXPECT_EQ(layer.serverPort, peer.port());

    test::TcpPeer second;
    // The name is answered from the override table, so no real lookup is needed.
    Resolver::SetOverride("game.moonframe.test", "127.0.0.1");
    ASSERT_TRUE(ConnectTo("game.moonframe.test", second.port()));
    // Asking the second peer itself proves that the name led to its port and not to the first one.
    EXPECT_TRUE(UpdateUntil([&] { return second.accepted(); }));
}

TEST_F(SocketLayerTest, IPv6LoopbackLiteralAndName) {
    test::TcpPeer peer("::1");
    // A machine without IPv6 skips the test instead of failing it.
    if (!peer.listening()) GTEST_SKIP() << "no IPv6 loopback here";
    // The literal is given in brackets, as in a URL, while the override below takes the bare
    // address.
    ASSERT_TRUE(ConnectTo("[::1]", peer.port()));
    test::TcpPeer second("::1");
    Resolver::SetOverride("v6.moonframe.test", "::1");
    ASSERT_TRUE(ConnectTo("v6.moonframe.test", second.port()));
}

TEST_F(SocketLayerTest, AnUnresolvableHostIsAnsweredOnTheNextUpdateOnly) {
    // An override without an address makes the name fail without asking a name server.
    Resolver::SetOverride("nowhere.moonframe.test", std::nullopt);
    const std::size_t queued = RecordMsg::queuedCount();
    layer.Connect("nowhere.moonframe.test", 4000, false);
    EXPECT_TRUE(results.empty()) << "the callback ran inside Connect";
    // The failure is recorded during Connect itself; only the callback waits for Update.
    EXPECT_GT(RecordMsg::queuedCount(), queued);
    layer.Update();
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_FALSE(layer.ConnectedSimple());
}

TEST_F(SocketLayerTest, APeerThatClosesIsReadAsZeroOnceAndClosedByTheNextUpdate) {
    test::TcpPeer peer("127.0.0.1", test::TcpPeer::Mode::CloseAtOnce);
    ASSERT_TRUE(ConnectTo("127.0.0.1", peer.port()));
    ASSERT_TRUE(UpdateUntil([&] { return peer.accepted(); }));
    std::uint8_t buffer[64];
    // The close arrives a moment after the accept.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The loop polls Connected and does not call Update, because Update would close the layer
    // before Receive could report the end of the stream.
    while (layer.Connected() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Zero means that the peer has finished. Receive does not close the socket itself, so
    // ConnectedSimple stays true until the next Update, which does.
    EXPECT_EQ(layer.Receive(buffer), 0);
    EXPECT_TRUE(layer.ConnectedSimple());
    layer.Update();
    EXPECT_FALSE(layer.ConnectedSimple());
    // A closed layer also answers zero, so zero alone does not tell the two states apart.
    EXPECT_EQ(layer.Receive(buffer), 0);
}

TEST_F(SocketLayerTest, SendsArriveInOrderAndTheOddSizesAreReported) {
    test::TcpPeer peer;
    ASSERT_TRUE(ConnectTo("127.0.0.1", peer.port()));
    // The three sizes probe the reports: five bytes of 0x01 are reported as hex, exactly
    // LARGE_SEND bytes are not reported, and one byte more is reported by its size.
    const std::string five(5, '\x01');
    const std::string limit(SocketLayer::LARGE_SEND, 'b');
    const std::string over(SocketLayer::LARGE_SEND + 1, 'c');
    std::string expected;
    auto bytes = [](const std::string& text) {
        // The span only refers to the text, so the string has to live for as long as the callee
        // reads it.
        return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    for (const std::string* sent : {&five, &limit, &over}) {
        layer.SendBytesAsync(bytes(*sent));
        expected += *sent;
    }
    // A synchronous send queues behind the asynchronous ones and waits for its bytes.
    layer.SendBytes(bytes("sync"));
    expected += "sync";
    for (int i = 0; i < 200; ++i) {
        const std::string small = "m" + std::to_string(i);
        // small is destroyed at the end of each pass, so the test also relies on the layer not
        // reading through the span later.
        layer.SendBytesAsync(bytes(small));
        expected += small;
    }
    // TCP keeps no message borders, so the peer waits for a total and the order is checked on the
    // joined text: 5 + 60000 + 60001 + 4 + 690 = 120700 bytes, where 690 is the sum of m0 to m199.
    EXPECT_EQ(peer.WaitFor(expected.size()), expected);
    std::lock_guard lock(crashes->mutex);
    // Exactly two: the limit-sized send, the synchronous one and the 200 small ones leave no
    // report.
    ASSERT_EQ(crashes->reports.size(), 2u);
    EXPECT_EQ(crashes->reports[0].name, "SendBytesAsync");
    EXPECT_EQ(crashes->reports[0].message, "SendBytesAsync:01-01-01-01-01");
    EXPECT_EQ(crashes->reports[1].message, "SendBytesAsync:60001");
}

TEST_F(SocketLayerTest, AClosedLayerSendsNothingAndClosesOnce) {
    test::TcpPeer peer;
    ASSERT_TRUE(ConnectTo("127.0.0.1", peer.port()));
    layer.Close();
    // The second call finds nothing open and must be harmless, as TearDown will close the layer
    // once more.
    layer.Close();
    EXPECT_FALSE(layer.ConnectedSimple());
    const std::uint8_t bytes[] = {1, 2, 3};
    // Both kinds of send must return quietly on a closed layer, and the synchronous one must not
    // wait for bytes that will never leave.
    layer.SendBytes(bytes);
    layer.SendBytesAsync(bytes);
    std::uint8_t buffer[8];
    EXPECT_EQ(layer.Receive(buffer), 0);
    // Nothing signals that no data is coming, so the test gives stray bytes 50 ms to arrive before
    // it looks.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(peer.Received(), "");
}

TEST_F(SocketLayerTest, ARefusedConnectIsAnsweredFalse) {
    // Nothing listens on port 1 of the loopback.
    layer.Connect("127.0.0.1", 1, false);
    // The refusal may take a few frames to show, so Update is pumped until the callback has run.
    EXPECT_TRUE(UpdateUntil([&] { return !results.empty(); }));
    // Comparing the whole vector also shows that the callback ran just once.
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_FALSE(layer.Connected());
}

}  // namespace
}  // namespace moon
