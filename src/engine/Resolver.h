#pragma once
// Host names the runtime connects to, as a table that answers before the system's
// resolver is asked: the web requests and the game-server sockets both look here
// first. Tests load it so that no name reaches the real DNS; an entry without an
// address makes the name fail to resolve. Any thread (one lock).
//
//   Resolver::SetOverride("game.example", "127.0.0.1");
//   Resolver::SetOverride("nowhere.example", std::nullopt);  // does not resolve

#include <optional>
#include <string>

namespace moon {

class Resolver {
public:
    static void SetOverride(std::string host, std::optional<std::string> address);
    static void ClearOverrides();
    // Nothing when the table has no entry for `host`; an empty address inside when the
    // name must fail to resolve.
    [[nodiscard]] static std::optional<std::optional<std::string>> OverrideFor(const std::string& host);
};

}  // namespace moon
