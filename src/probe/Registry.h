#pragma once
// The developers' registry as the monitor talks to it: the check that tells the monitor
// it is on the developers' network, and the announcement that tells the registry (and
// through it the developers' tools) where this device's monitor listens and which
// access token it wants. Every request is a GET with a 5,000 ms time-out whose answer is
// not read; a failed one logs the warning "LuaProbe：请求 {0} 出错 -> {1}" with the
// address without its query.
//
// Announcer sends on the calling thread at once and then every PERIOD from a timer
// thread of its own until Stop (or its destruction), which returns once the thread has
// ended. Worker threads only: the requests block.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace moon::probe {

// Whether the GET succeeded; the warning line when it did not.
bool RegistryGet(const std::string& url);

struct PulseFields {
    std::string announceUrl;  // the local IP is appended to it as it stands
    std::string localIp;
    int port = 0;
    std::string type, name, model, project, key, platform, token;
};

// announceUrl + localIp + "&port=" … + "&platform=" … + "&token=" …, every value but the
// address and the platform percent-encoded.
[[nodiscard]] std::string PulseUrl(const PulseFields& fields);

// Every character but RFC 3986's unreserved ones as "%XX".
[[nodiscard]] std::string PercentEncoded(std::string_view text);

class Announcer {
public:
    static constexpr std::chrono::milliseconds PERIOD{30'000};
    static constexpr std::chrono::milliseconds TIMEOUT{5'000};

    Announcer() = default;
    ~Announcer() { Stop(); }
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    void Start(std::string pulseUrl);
    void Stop();

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace moon::probe
