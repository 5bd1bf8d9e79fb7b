#pragma once
// The device's address on the local network: the local end of a TCP connection to the
// discovery host ("host" or "host:port", port 80 when none is given), which the
// system routes out of the interface the developers' network is on. Nothing is sent.
// On failure the error "LuaProbe：通过网关获取本机IP出错 -> {0}" is logged and the
// answer is empty. Blocks for up to TIMEOUT; worker threads only.

#include <chrono>
#include <string>

namespace moon::probe {

inline constexpr std::chrono::milliseconds LOCAL_IP_TIMEOUT{5'000};

[[nodiscard]] std::string DiscoverLocalIp(const std::string& discoveryHost);

}  // namespace moon::probe
