#pragma once
// The monitor part of the build configuration ("monitor" in config/build-config.json)
// and whether this build has the monitor at all. The monitor runs code pushed from the
// network, so it is off twice over: builds configured without MOON_MONITOR (release
// builds, by default) cannot start it, and the others only when "enabled" is true.
//
// The three endpoints (the registry check, the registry announcement, the host whose
// connection tells the local address) are kept Base64-encoded, as the studio's build
// tools write them, and decoded here. Read from BuildConfig on every call, so an
// override loaded at start is seen; a value of the wrong form logs an error line and
// answers its safe default. Main thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace moon {

class ProbeConfig {
public:
    // Whether the monitor was built into this program.
    [[nodiscard]] static bool BuiltIn();
    // BuiltIn() and "enabled" is true.
    [[nodiscard]] static bool Enabled();

    // The listen address; DEFAULT_HOST_NAME when unset. "0.0.0.0" opens the monitor to
    // the whole network and must be chosen on purpose.
    [[nodiscard]] static std::string HostName();
    // Decoded "registryUrl", "announceUrl" and "discoveryHost" ("host" or "host:port",
    // port 80 by default); empty when unset or not Base64.
    [[nodiscard]] static std::string RegistryCheckUrl();
    [[nodiscard]] static std::string AnnounceUrl();
    [[nodiscard]] static std::string DiscoveryHost();
    [[nodiscard]] static std::string ProjectName();
    // A short lower-case alphanumeric text; empty when unset or of another form.
    [[nodiscard]] static std::string ProjectKey();
    // Origins of browser pages that may connect (none by default) and extra host names
    // a tool may reach the device by.
    [[nodiscard]] static std::vector<std::string> AllowedOrigins();
    [[nodiscard]] static std::vector<std::string> AllowedHosts();
    // Lua instructions one pushed run may take before it is stopped, and the bytes the
    // VM may grow by during one ("runMemory").
    [[nodiscard]] static int RunBudget();
    [[nodiscard]] static std::size_t RunMemory();

    static constexpr const char* DEFAULT_HOST_NAME = "127.0.0.1";
    static constexpr int DEFAULT_RUN_BUDGET = 50'000'000;
    static constexpr std::size_t DEFAULT_RUN_MEMORY = 64u << 20;
    static constexpr std::size_t MAX_KEY_LENGTH = 32;
};

}  // namespace moon
