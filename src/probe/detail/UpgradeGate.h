#pragma once
// Who may open a connection to the monitor. Pushed code runs in the game, so an upgrade
// request must, before any message is read: ask for the monitor's path, carry this
// start's access token (the "token" query parameter or the token header), come from no
// browser page unless its Origin is on the allowlist (empty by default), and name in its
// Host header an address or name the monitor answers to, so a web page whose own name
// was pointed at this device (DNS rebinding) is refused too. Immutable once made; any
// thread.

#include <optional>
#include <string>
#include <vector>

#include "probe/detail/WebSocketServer.h"

namespace moon::probe::detail {

struct UpgradeGateOptions {
    std::string path = "/lua";
    std::string token;
    std::vector<std::string> allowedOrigins;
    // Host names (without port) the monitor answers to: its listen and local addresses
    // and the configured names.
    std::vector<std::string> hostNames;
};

class UpgradeGate {
public:
    explicit UpgradeGate(UpgradeGateOptions options) : m_options(std::move(options)) {}

    [[nodiscard]] std::optional<Refusal> Check(const UpgradeRequest& request) const;

private:
    UpgradeGateOptions m_options;
};

// 128 bits from the operating system's random source, as 32 lower-case hex digits; empty
// when the source fails (the monitor then does not start).
[[nodiscard]] std::string NewAccessToken();

}  // namespace moon::probe::detail
