#include "telemetry/TelemetryConfig.h"

#include <algorithm>
#include <cctype>

#include "common/BuildConfig.h"
#include "common/Log.h"

namespace moon {

namespace {

std::string TextOf(const nlohmann::ordered_json* node) {
    return node && node->is_string() ? node->get<std::string>() : std::string();
}

bool IsLowerHex(std::string_view text, std::size_t length) {
    return text.size() == length &&
           std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::string TelemetryConfig::CollectionHost() {
    return TextOf(BuildConfig::Get().Find({"telemetry", "collectionHost"}));
}

std::string TelemetryConfig::EndpointUrl(std::string_view host, std::string_view endpoint) {
    if (host.empty()) return {};
    std::string id = TextOf(BuildConfig::Get().Find({"telemetry", "endpointIds", endpoint}));
    if (!IsLowerHex(id, ENDPOINT_ID_LENGTH)) {
        Log::Error("telemetry: endpoint id '" + std::string(endpoint) + "' is not 17 lower-case hex digits: '" + id +
                   "'");
        return {};
    }
    return "https://" + std::string(host) + "/api/apm/" + id;
}

std::optional<TelemetryConfig::Region> TelemetryConfig::RegionOf(std::string_view lang) {
    auto& config = BuildConfig::Get();
    // A code the table lacks is an ordinary answer and is not logged; a region without an endpoint
    // is a configuration error and is.
    if (!config.Find({"telemetry", "regions", lang})) return std::nullopt;
    std::string endpoint = TextOf(config.Find({"telemetry", "regions", lang, "endpoint"}));
    if (endpoint.empty()) {
        Log::Error("telemetry: region '" + std::string(lang) + "' names no endpoint");
        return std::nullopt;
    }
    auto* defaultHost = config.Find({"telemetry", "regions", lang, "defaultHost"});
    // Only a JSON true sets the flag: when it is absent, or written as 1 or as text, it counts as
    // false.
    return Region{std::move(endpoint), defaultHost && defaultHost->is_boolean() && defaultHost->get<bool>()};
}

int TelemetryConfig::ProxyPort() {
    auto* node = BuildConfig::Get().Find({"telemetry", "proxyPort"});
    if (!node) return DEFAULT_PROXY_PORT;
    // The type test keeps 80.5 and "80" out. The range is compared before narrowing to int, so
    // 4294967376 is refused rather than wrapped to 80.
    if (node->is_number_integer() && *node >= 1 && *node <= 65535) return node->get<int>();
    Log::Error("telemetry: proxyPort must be a port number, not " + node->dump() + "; using 80");
    return DEFAULT_PROXY_PORT;
}

std::string TelemetryConfig::CrashReportAppId() {
    std::string id = TextOf(BuildConfig::Get().Find({"telemetry", "crashReportAppId"}));
    // Either letter case passes here, unlike in IsLowerHex. The cast matters because isxdigit is
    // undefined for negative char values.
    bool hex = id.size() == CRASH_REPORT_APP_ID_LENGTH &&
               std::ranges::all_of(id, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    if (hex) return id;
    Log::Error("telemetry: crashReportAppId is not ten hex digits: '" + id + "'");
    return {};
}

std::string TelemetryConfig::FunnelSigningKey() {
    std::string key = TextOf(BuildConfig::Get().Find({"telemetry", "funnelEvents", "signingKey"}));
    bool hex = key.size() == FUNNEL_KEY_LENGTH &&
               std::ranges::all_of(key, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    if (hex) return key;
    // The key is a secret: the line says what is wrong, not what the value is.
    Log::Error("telemetry: funnelEvents.signingKey is not 32 lower-case hex digits");
    return {};
}

std::string TelemetryConfig::FunnelEndpoint() {
    return TextOf(BuildConfig::Get().Find({"telemetry", "funnelEvents", "endpoint"}));
}

std::string TelemetryConfig::FunnelScrambledHost() {
    return TextOf(BuildConfig::Get().Find({"telemetry", "funnelEvents", "scrambledHost"}));
}

}  // namespace moon
