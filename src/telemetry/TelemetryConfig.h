#pragma once
// The telemetry part of the build configuration ("telemetry" in
// config/build-config.json): the collection host, the 17-character endpoint
// identifiers and the regional table that picks one by the build's default language,
// the proxy port of the re-post after a failed name lookup, and the crash-report
// application id, and the funnel events' signing key, endpoint and scrambled collection
// address. Read from BuildConfig on every call, so an override loaded at start
// is seen. A value of the wrong form is refused with an error line and answers its
// safe default. Main thread.

#include <optional>
#include <string>
#include <string_view>

namespace moon {

class TelemetryConfig {
public:
    struct Region {
        std::string endpoint;      // a key of endpointIds
        bool defaultHost = false;  // on the default host rather than the reporter's host
    };

    // Empty unless the deployment names one: the compiled-in configuration names no
    // host, so a build reports nothing until its deployment configures where to.
    [[nodiscard]] static std::string CollectionHost();
    // "https://" + host + "/api/apm/" + the identifier under `endpoint` in endpointIds;
    // empty for an empty host, and when that identifier is missing or not 17 lower-case
    // hexadecimal digits.
    [[nodiscard]] static std::string EndpointUrl(std::string_view host, std::string_view endpoint);
    // The regional endpoint of a default-language code; none for a code the table lacks.
    [[nodiscard]] static std::optional<Region> RegionOf(std::string_view lang);
    // 1..65535; DEFAULT_PROXY_PORT when unset or out of range.
    [[nodiscard]] static int ProxyPort();
    // Ten hexadecimal digits; empty when unset or of another form.
    [[nodiscard]] static std::string CrashReportAppId();
    // The funnel events' signing key: 32 lower-case hexadecimal digits; empty when unset
    // or of another form.
    [[nodiscard]] static std::string FunnelSigningKey();
    // The funnel events' endpoint, "http://host[:port]" (the events go to its
    // "/event_log"); empty when unset, and then no event is sent.
    [[nodiscard]] static std::string FunnelEndpoint();
    // The funnel collection address as the build carries it, scrambled.
    [[nodiscard]] static std::string FunnelScrambledHost();

    static constexpr std::string_view DEFAULT_ENDPOINT = "default";
    static constexpr int DEFAULT_PROXY_PORT = 80;
    static constexpr std::size_t ENDPOINT_ID_LENGTH = 17;
    static constexpr std::size_t CRASH_REPORT_APP_ID_LENGTH = 10;
    static constexpr std::size_t FUNNEL_KEY_LENGTH = 32;
};

}  // namespace moon
