/*
 * Reads the telemetry settings through TelemetryConfig, first as compiled in and then with JSON
 * overrides loaded on top. A refused value is checked from two sides: what the getter falls back
 * to, and which error line reaches the console. The fixture supplies the override loading and the
 * captured console lines.
 */
#include "telemetry/TelemetryConfig.h"

#include "TelemetryTest.h"

namespace moon {
namespace {

using TelemetryConfigTest = test::TelemetryTest;

TEST_F(TelemetryConfigTest, TheCompiledInValuesHaveTheirForm) {
    EXPECT_EQ(TelemetryConfig::ProxyPort(), 80);
    EXPECT_EQ(TelemetryConfig::CrashReportAppId(), "3a5f0c9e1b");
    for (auto region : {"tw", "kr", "th", "jp", "eu", "us", "usfr"}) {
        auto endpoint = TelemetryConfig::RegionOf(region);
        ASSERT_TRUE(endpoint) << region;
        EXPECT_NE(TelemetryConfig::EndpointUrl("h", endpoint->endpoint), "") << region;
    }
    EXPECT_FALSE(TelemetryConfig::RegionOf("cn"));
    EXPECT_FALSE(HasLine(ConsoleKind::Error, "telemetry"));
}

// The fallbacks differ: a bad port becomes 80, while a bad app id becomes empty and does not
// return to the compiled-in one.
TEST_F(TelemetryConfigTest, ValuesOfTheWrongFormAreRefusedWithTheirSafeDefault) {
    struct Case {
        const char* name;
        std::string override;
        int proxyPort;
        std::string appId;
        std::string error;
    } cases[] = {
        {"port as text", R"({"telemetry": {"proxyPort": "8080"}})", 80, "3a5f0c9e1b", "proxyPort must be a port number"},
        {"port out of range", R"({"telemetry": {"proxyPort": 70000}})", 80, "3a5f0c9e1b", "proxyPort must be a port number"},
        {"port of a test proxy", R"({"telemetry": {"proxyPort": 18080}})", 18080, "3a5f0c9e1b", ""},
        {"app id too short", R"({"telemetry": {"crashReportAppId": "3a5f0c9e"}})", 80, "", "crashReportAppId is not ten hex"},
        {"app id not hex", R"({"telemetry": {"crashReportAppId": "3a5f0c9e1z"}})", 80, "", "crashReportAppId is not ten hex"},
        {"section replaced", R"({"telemetry": 7})", 80, "", "crashReportAppId is not ten hex"},
    };
    for (auto& c : cases) {
        // Drops the previous case's override and console lines, so that an earlier error can
        // neither satisfy nor spoil this case.
        BuildConfig::Reset();
        ClearLines();
        OverrideConfig(c.override);
        EXPECT_EQ(TelemetryConfig::ProxyPort(), c.proxyPort) << c.name;
        EXPECT_EQ(TelemetryConfig::CrashReportAppId(), c.appId) << c.name;
        if (c.error.empty()) {
            EXPECT_FALSE(HasLine(ConsoleKind::Error, "telemetry")) << c.name;
        } else {
            EXPECT_TRUE(HasLine(ConsoleKind::Error, c.error)) << c.name;
        }
    }
    // The last case is still loaded here: with the whole section replaced by 7, host, endpoints
    // and regions are gone too, and the getters answer empty.
    EXPECT_EQ(TelemetryConfig::CollectionHost(), "");
    EXPECT_EQ(TelemetryConfig::EndpointUrl("h", "default"), "");
    EXPECT_FALSE(TelemetryConfig::RegionOf("tw"));
}

}  // namespace
}  // namespace moon
