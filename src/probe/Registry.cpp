#include "probe/Registry.h"

#include "engine/Console.h"
#include "engine/HttpClient.h"

namespace moon::probe {

bool RegistryGet(const std::string& url) {
    HttpReply reply = HttpClient::Get(url, {.timeout = Announcer::TIMEOUT});
    if (reply.result == WebRequestResult::Success) return true;
    Console::Write(ConsoleKind::Warning,
                   "LuaProbe：请求 " + url.substr(0, url.find('?')) + " 出错 -> " + reply.error);
    return false;
}

std::string PercentEncoded(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string encoded;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += HEX[byte >> 4];
            encoded += HEX[byte & 0x0F];
        }
    }
    return encoded;
}

std::string PulseUrl(const PulseFields& fields) {
    return fields.announceUrl + fields.localIp + "&port=" + PercentEncoded(std::to_string(fields.port)) +
           "&type=" + PercentEncoded(fields.type) + "&name=" + PercentEncoded(fields.name) +
           "&model=" + PercentEncoded(fields.model) + "&project=" + PercentEncoded(fields.project) +
           "&key=" + PercentEncoded(fields.key) + "&platform=" + fields.platform +
           "&token=" + PercentEncoded(fields.token);
}

void Announcer::Start(std::string pulseUrl) {
    RegistryGet(pulseUrl);
    m_thread = std::thread([this, url = std::move(pulseUrl)] {
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, PERIOD, [this] { return m_stopping; })) {
            lock.unlock();
            RegistryGet(url);
            lock.lock();
        }
    });
}

void Announcer::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

}  // namespace moon::probe
