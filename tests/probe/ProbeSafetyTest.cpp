// Who may reach the monitor and what it takes from them: the upgrade's token, Origin and
// Host; messages whose sizes do not add up; a monitor the configuration leaves off.
#include "ProbeTest.h"

#include "probe/ProbeWire.h"
#include "probe/WSLua.h"
#include "probe/detail/UpgradeGate.h"

namespace moon::test {
namespace {

using ProbeSafetyTest = ProbeTest;

TEST_F(ProbeSafetyTest, UpgradesWithoutTheTokenOrFromAForeignPageAreRefusedBeforeAnyMessage) {
    // Allowed origins and hosts add to what is admitted by default: localhost and the serving
    // address pass below without being listed.
    Configure({{"allowedOrigins", {"http://tools.studio.example"}}, {"allowedHosts", {"device.studio.example"}}});
    LuaProbe* probe = Start();
    ASSERT_TRUE(probe);
    std::string port = std::to_string(probe->servingPort());
    std::string token = probe->accessToken();
    // The length matters to the cases below: cutting the token to 31 characters gives a true
    // prefix, which a comparison over the shorter length would let through.
    ASSERT_EQ(token.size(), 32u);
    // Each refusal differs from the admitted first case in one respect, so the status points at
    // one check: 401 for the token, 404 for the path, 403 for Origin or Host. The right token does
    // not make up for a foreign page or host name. A client that sends no Origin is admitted.
    struct Case {
        const char* name;
        ProbeClientOptions options;
        std::string refusal;  // empty: admitted
    } cases[] = {
        {"the token", {.url = Url(*probe), .token = token}, ""},
        {"no token", {.url = Url(*probe)}, "HTTP 401: no access token"},
        {"a wrong token", {.url = Url(*probe), .token = std::string(32, '0')}, "HTTP 401: wrong access token"},
        {"a prefix of the token", {.url = Url(*probe), .token = token.substr(0, 31)}, "HTTP 401: wrong access token"},
        {"another path", {.url = Url(*probe, "/debug"), .token = token}, "HTTP 404: no such path"},
        {"a browser page", {.url = Url(*probe), .token = token, .origin = "http://evil.example"},
         "HTTP 403: origin 'http://evil.example' is not allowed"},
        {"the studio's page", {.url = Url(*probe), .token = token, .origin = "http://tools.studio.example"}, ""},
        {"a rebound name", {.url = Url(*probe), .token = token, .host = "evil.example:" + port},
         "HTTP 403: host 'evil.example:" + port + "' is not this monitor"},
        {"a configured name", {.url = Url(*probe), .token = token, .host = "device.studio.example:" + port}, ""},
        {"localhost", {.url = Url(*probe), .token = token, .host = "localhost:" + port}, ""},
    };
    for (auto& c : cases) {
        c.options.timeout = WAIT;
        auto client = ProbeClient::Connect(c.options);
        if (c.refusal.empty()) {
            EXPECT_TRUE(client) << c.name << ": " << client.error();
        } else {
            ASSERT_FALSE(client) << c.name;
            EXPECT_EQ(client.error(), c.refusal) << c.name;
        }
    }
    // The refused client's port is picked by the system, so the expected text stops at the colon.
    EXPECT_TRUE(HasLine(ConsoleKind::Warning, "LuaProbe：拒绝连接 -> 127.0.0.1:"));
    EXPECT_TRUE(HasLine(ConsoleKind::Log, "LuaProbe：访问令牌 -> " + token));
}

// probe-client sends the token as a query parameter; a tool may send it in a header.
TEST(ProbeGateTest, TheTokenMayComeInAHeader) {
    const std::string token(32, 'a');
    // The gate is tested on its own, without a monitor or connection: it serves the path /lua,
    // knows no allowed origins and accepts one host name.
    probe::detail::UpgradeGate gate({"/lua", token, {}, {"127.0.0.1"}});
    // Check returns the refusal, so an empty result means admitted. The token here is in the
    // header argument only, and the port after the host name does not matter.
    EXPECT_FALSE(gate.Check({"/lua", "127.0.0.1:1", std::nullopt, token, "peer"}));
    // With an empty header the token is taken from the query.
    EXPECT_FALSE(gate.Check({"/lua?token=" + token, "127.0.0.1", std::nullopt, "", "peer"}));
    auto wrong = gate.Check({"/lua?token=" + token, "127.0.0.1", std::nullopt, std::string(32, 'b'), "peer"});
    ASSERT_TRUE(wrong) << "the header is the token given, whatever the query says";
    EXPECT_EQ(wrong->status, 401);
}

// A message whose sizes do not add up is acknowledged and warned of, its task goes, and
// the connection still runs code.
TEST_F(ProbeSafetyTest, MessagesWhoseSizesDoNotAddUpDropTheirTaskAndTheConnectionGoesOn) {
    LuaProbe* probe = Start();
    ASSERT_TRUE(probe);
    auto client = Connect(*probe);
    ASSERT_TRUE(client);
    // The total and the piece length are passed separately from the piece itself, so a message can
    // declare sizes that its content does not have.
    auto message = [](std::string_view id, std::size_t total, std::string_view piece, std::size_t declaredPiece) {
        return probe::WriteMessage({std::string(id), "sendFile", "x@test.lua", total, declaredPiece}, piece);
    };
    // Overwrites one number field in a finished message and fills the rest with zero bytes, so
    // everything behind it keeps its offset. The text must not be longer than the field, since the
    // unsigned subtraction would wrap to a huge count.
    auto withField = [](std::string raw, std::size_t at, std::string_view text) {
        raw.replace(at, probe::NUMBER_SIZE, std::string(text) + std::string(probe::NUMBER_SIZE - text.size(), '\0'));
        return raw;
    };
    // The total length is the second number field, behind the task id, the command and one other
    // number.
    constexpr std::size_t TOTAL_AT = probe::TASK_ID_SIZE + probe::COMMAND_SIZE + probe::NUMBER_SIZE;
    // In the first case 100 bytes are declared for the 7 of "ran = 1". The second is refused on
    // its first message by the declared total alone. In the fourth the pieces of 6 and 8 bytes
    // make 14 where 10 were announced. In the last a finished task gets another piece, and even an
    // empty one counts as going past the total.
    struct Case {
        const char* name;
        std::vector<std::string> messages;
        const char* warning;
        const char* reply = nullptr;  // of a task that finished before the drop
    } cases[] = {
        {"a piece larger than its message", {message("a", 100, "ran = 1", 100)}, "larger than its message"},
        {"a total over the limit", {message("b", probe::MAX_TASK_SIZE + 1, "ran = 1", 7)},
         "over the limit of 12582912"},
        {"digits and letters", {withField(message("c", 7, "ran = 1", 7), TOTAL_AT, "7a")},
         "total length field holds more than digits"},
        {"a piece past its total", {message("d", 10, "ran = ", 6), message("d", 10, "1 --tail", 8)},
         "goes past its task's total of 10"},
        {"a piece of a finished task", {message("e", 7, "ran = 1", 7), message("e", 7, "", 0)},
         "goes past its task's total of 7", "03@"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(vm->DoString("ran = 0", "reset"));
        for (const auto& raw : c.messages) {
            // Sending succeeds for the faulty messages too: they are acknowledged like others, and
            // only the warning tells that the task was dropped.
            auto sent = WhileStepping([&] { return client->SendMessage(raw); });
            ASSERT_TRUE(sent) << c.name << ": " << sent.error();
        }
        EXPECT_TRUE(HasLine(ConsoleKind::Warning, c.warning)) << c.name;
        // The finished task's reply must be read first, or it would be taken for the answer to the
        // run below.
        if (c.reply) {
            auto finished = WhileStepping([&] { return client->NextLine(WAIT); });
            ASSERT_TRUE(finished) << c.name << ": " << finished.error();
            EXPECT_EQ(*finished, Delimited(c.reply)) << c.name;
        }
        auto reply = RunWhileStepping(*client, "after@test.lua", "return 'on'");
        ASSERT_TRUE(reply) << c.name << ": " << reply.error();
        EXPECT_EQ(*reply, Delimited("03@ on ")) << c.name;
    }
    // The variable was last reset for the final case, whose first message is a complete task that
    // sets it to 1; its surplus piece changes nothing.
    EXPECT_EQ(Evaluate<int>("ran"), 1) << "only the finished task ran";
}

TEST_F(ProbeSafetyTest, AConnectionThatKeepsSendingGarbageIsClosed) {
    LuaProbe* probe = Start();
    ASSERT_TRUE(probe);
    auto client = Connect(*probe);
    ASSERT_TRUE(client);
    // The loop starts at 1 and so sends one message fewer than the limit, each of which is still
    // accepted. The next one reaches the limit and is the first to fail.
    for (int i = 1; i < WSLua::MAX_BAD_MESSAGES; ++i) ASSERT_TRUE(client->SendMessage("garbage")) << i;
    EXPECT_FALSE(client->SendMessage("garbage"));
    EXPECT_FALSE(client->NextLine(WAIT));
    EXPECT_TRUE(client->closed());
    EXPECT_TRUE(HasLine(ConsoleKind::Warning, "LuaProbe：连续收到无效消息，关闭连接"));
    EXPECT_TRUE(Connect(*probe)) << "the monitor serves on";
}

TEST_F(ProbeSafetyTest, AMessageOverTheSizeLimitEndsItsConnection) {
    LuaProbe* probe = Start();
    ASSERT_TRUE(probe);
    auto client = Connect(*probe);
    ASSERT_TRUE(client);
    // Spaces alone are a valid Lua chunk that does nothing, so only the size of the message is put
    // to the test.
    ASSERT_TRUE(client->SendTask("sendFile", "big@test.lua", std::string(probe::MAX_PIECE_SIZE, ' ')))
        << "a message of the largest size is taken";
    // One byte over the limit is enough, and the content plays no part.
    EXPECT_FALSE(client->SendMessage(std::string(probe::MAX_MESSAGE_SIZE + 1, '0')));
    EXPECT_TRUE(client->closed());
    // The client may notice the closed connection before the error line is in the console, so the
    // line is waited for.
    EXPECT_TRUE(StepUntil(engine, [&] { return HasLine(ConsoleKind::Error, "LuaProbe：出错了 -> "); }));
}

TEST_F(ProbeSafetyTest, TheMonitorStaysOffUnlessTheConfigurationEnablesIt) {
    // Only a JSON boolean enables the monitor; the text "true" is treated like false.
    struct Case {
        const char* name;
        nlohmann::json monitor;
        const char* line;
    } cases[] = {
        {"not enabled", {{"enabled", false}}, "LuaProbe：构建配置未启用远程监视器（monitor.enabled）"},
        {"enabled as text", {{"enabled", "true"}}, "LuaProbe：构建配置未启用远程监视器（monitor.enabled）"},
    };
    for (const auto& c : cases) {
        Configure(c.monitor);
        LuaProbeManager::StartWebServer();
        EXPECT_EQ(LuaProbeManager::luaProbe(), nullptr) << c.name;
        // Being off means that no component is added to the host at all, not that one exists and
        // stays idle.
        EXPECT_EQ(host.GetComponent<LuaProbe>(), nullptr) << c.name;
        EXPECT_TRUE(HasLine(ConsoleKind::Log, c.line)) << c.name;
    }
    // Drops the test's configuration, so the built-in one decides, and it leaves the monitor off
    // as well.
    BuildConfig::Reset();
    LuaProbeManager::StartWebServer();
    EXPECT_EQ(LuaProbeManager::luaProbe(), nullptr) << "the compiled-in configuration";
}

TEST_F(ProbeSafetyTest, WithoutAKeyOrARegistryTheMonitorServesNothing) {
    // A key of the wrong form is reported exactly like an empty one. The registry address is
    // stored as Base64 in the configuration, but the warning shows it decoded.
    struct Case {
        const char* name;
        nlohmann::json monitor;
        ConsoleKind kind;
        std::string line;
    } cases[] = {
        {"no key", {{"projectKey", ""}}, ConsoleKind::Error, "LuaProbe：密钥不能为空"},
        {"a key of another form", {{"projectKey", "Key!"}}, ConsoleKind::Error, "LuaProbe：密钥不能为空"},
        {"the registry does not answer", {{"registryUrl", Base64(registry.Url("/missing"))}}, ConsoleKind::Warning,
         "LuaProbe：请求 " + registry.Url("/missing") + " 出错 -> "},
    };
    for (const auto& c : cases) {
        Configure(c.monitor);
        LuaProbeManager::StartWebServer();
        // Unlike with a disabled monitor, the component is created here and only its server is
        // not.
        LuaProbe* probe = LuaProbeManager::luaProbe();
        ASSERT_TRUE(probe) << c.name;
        EXPECT_EQ(probe->hostName, "127.0.0.1") << c.name;
        EXPECT_TRUE(StepUntil(engine, [&] { return HasLine(c.kind, c.line); })) << c.name;
        // The port must still be 0 some frames after the failure was logged, so a server that
        // starts late would be noticed.
        for (int frame = 0; frame < 3; ++frame) engine.Step(0.02);
        EXPECT_EQ(probe->servingPort(), 0) << c.name;
        // The kind of line doubles as the expected value: a key error leaves the flag true, a
        // registry that does not answer leaves it false.
        EXPECT_EQ(probe->isInternalNetwork, c.kind == ConsoleKind::Error) << c.name;
        // Removed at once, so that the next case starts a new monitor with its own configuration.
        Object::DestroyImmediate(probe);
    }
    EXPECT_TRUE(HasLine(ConsoleKind::Log, "LuaProbe：销毁线程"));
}

}  // namespace
}  // namespace moon::test
