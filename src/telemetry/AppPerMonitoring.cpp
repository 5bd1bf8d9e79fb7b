#include "telemetry/AppPerMonitoring.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>

#include "common/FirstUtil.h"
#include "common/FormatText.h"
#include "common/Log.h"
#include "engine/Clock.h"
#include "engine/HttpClient.h"
#include "telemetry/FirstRecordMsg.h"
#include "telemetry/RecordMsg.h"
#include "telemetry/TelemetryConfig.h"

namespace moon {

namespace {

constexpr std::string_view FORM_CONTENT_TYPE = "application/x-www-form-urlencoded";
constexpr std::string_view NAME_RESOLUTION_FAILURE = "NameResolutionFailure";

// One thread per post. Finished threads are joined when the next post starts; the
// rest when someone waits for the posts, at the latest when the process ends. What a
// post's thread uses lives in its own copy of the record or outlives the process's
// exit handlers, which join here: no function-local static of its own.
class PostWorkers {
public:
    ~PostWorkers() { Join(std::nullopt); }

    void Start(std::function<void()> post) {
        std::lock_guard lock(m_mutex);
        JoinFinished();
        auto done = std::make_shared<bool>(false);
        std::thread thread([this, post = std::move(post), done] {
            post();
            {
                std::lock_guard lock(m_mutex);
                *done = true;
            }
            m_finished.notify_all();
        });
        m_workers.push_back({std::move(thread), std::move(done)});
    }

    // Waits until every post has ended, or until `deadline`; whether they all did.
    bool Join(std::optional<std::chrono::steady_clock::time_point> deadline) {
        std::unique_lock lock(m_mutex);
        auto allDone = [this] {
            return std::all_of(m_workers.begin(), m_workers.end(), [](const Worker& worker) { return *worker.done; });
        };
        if (deadline) {
            m_finished.wait_until(lock, *deadline, allDone);
        } else {
            m_finished.wait(lock, allDone);
        }
        JoinFinished();
        return m_workers.empty();
    }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<bool> done;  // under m_mutex
    };

    void JoinFinished() {
        std::erase_if(m_workers, [](Worker& worker) {
            if (!*worker.done) return false;
            worker.thread.join();
            return true;
        });
    }

    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::list<Worker> m_workers;
};

PostWorkers& Workers() {
    static PostWorkers workers;
    return workers;
}

// The name a web failure goes by in the logs and in the failure report.
std::string_view StatusName(WebRequestResult result) {
    switch (result) {
        case WebRequestResult::NameResolutionError: return NAME_RESOLUTION_FAILURE;
        case WebRequestResult::ConnectionError: return "ConnectFailure";
        case WebRequestResult::TimeoutError: return "Timeout";
        case WebRequestResult::ProtocolError: return "ProtocolError";
        default: return "UnknownError";
    }
}

void LogWebFailure(std::string_view what, const std::string& url, const HttpReply& reply) {
    Log::Exception(Log::ExceptionRecord{
        "ApmWebError",
        FormatText("{0} {1} status:'{2}' msg:'{3}'", what, url, StatusName(reply.result), reply.error),
        {}});
}

void Complete(int type) {
    if (type == AppPerMonitoring::FIRST_RECORD_MSG) {
        FirstRecordMsg::APMBack();
    } else {
        RecordMsg::APMBack();
    }
}

// Replaces the first occurrence of `from`. The fields come in a fixed order, so the
// first "&code=" is the code field and the first "&code_msg=" the text field.
void ReplaceFirst(std::string& text, std::string_view from, std::string_view to) {
    // A text that does not occur leaves the string as it is.
    if (auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
}

std::string ProxyOf(const std::string& address, int port) { return "http://" + address + ":" + std::to_string(port); }

}  // namespace

AppPerMonitoring& AppPerMonitoring::Inst() {
    static AppPerMonitoring inst;
    return inst;
}

void AppPerMonitoring::Run(int type) {
    // Has to run on the shared record and not on the copy: it sets log_time there, and later
    // reports rely on finding it set.
    std::string body = PostUri();
    AppPerMonitoring post = *this;
    // Read here, on the calling thread, so the worker does not touch these settings while they may
    // change.
    post.apmHost = FirstUtil::apmHost;
    post.apmDnsIp = FirstUtil::apmDnsIp;
    post.proxyPort = TelemetryConfig::ProxyPort();
    // The lambda owns both the record's copy and the body, so nothing in it refers to the shared
    // record. The empty last argument makes this the direct post.
    Workers().Start([post = std::move(post), body = std::move(body), type] { post.Commit(body, type, {}); });
}

std::string AppPerMonitoring::PostUri() {
    if (log_time <= 0) {
        log_time = std::chrono::duration_cast<std::chrono::seconds>(Clock::Current().Now().time_since_epoch()).count();
    }
    std::string body;
    // Each field starts with "&", the first one too: server_id 3 and uid "a" begin the body with
    // "&server_id=3&uid=a". PostApmFail relies on this form when it searches for "&code=".
    auto field = [&body](std::string_view name, std::string_view value) {
        body.append("&").append(name).append("=").append(value);
    };
    field("server_id", ToText(server_id));
    field("uid", uid);
    field("log_time", ToText(log_time));
    field("code", ToText(code));
    field("code_msg", code_msg);
    field("did", did);
    field("device", device);
    field("device_name", device_name);
    field("game_version", game_version);
    field("os", os);
    field("os_version", os_version);
    field("Mno", Mno);
    field("Nm", Nm);
    field("channel", channel);
    field("geo", geo);
    return body;
}

void AppPerMonitoring::Commit(const std::string& body, int type, const std::string& proxy) const {
    bool handedOver = false;  // the re-post through the proxy owns the completion
    try {
        // Without the Expect hand-shake the body goes out with the headers; a service
        // that never answers "100 Continue" would otherwise hold a large post for the
        // whole of libcurl's wait.
        WebRequestOptions options{
            .timeout = std::chrono::milliseconds(timeout), .proxy = proxy, .headers = {{"Expect", ""}}};
        auto reply = HttpClient::Post(apiUrl, body, options, FORM_CONTENT_TYPE);
        if (reply.result != WebRequestResult::Success) {
            LogWebFailure("post", apiUrl, reply);
            // Only the direct post falls back: a re-post whose proxy does not resolve
            // either would otherwise ask again for ever.
            if (reply.result == WebRequestResult::NameResolutionError && proxy.empty() && !apmHost.empty()) {
                std::string ip = DnsRetryGet(apmHost);
                // "0" stands for no address; then there is no second attempt and this call
                // completes the report itself.
                if (ip != "0") {
                    std::string failure =
                        FormatText("ip:'{0}',status:'{1}',msg:'{2}'", ip, NAME_RESOLUTION_FAILURE, reply.error);
                    // Set before the nested call, which runs Complete itself. An exception thrown
                    // from here on is caught below and must not lead to a second completion.
                    handedOver = true;
                    // Goes one level deep at most, since the proxy is now set and closes this
                    // branch. The completion comes from this call, so the reporter gets it before
                    // the failure report is posted.
                    Commit(body, type, ProxyOf(ip, proxyPort));
                    PostApmFail(body, ip, failure);
                }
            }
        }
    } catch (const std::exception& error) {
        // Logged and not passed on, because an exception that leaves a thread's function ends the
        // process.
        Log::Exception(error);
    }
    if (!handedOver) Complete(type);
}

std::string AppPerMonitoring::DnsRetryGet(const std::string& doMain) const {
    if (apmDnsIp.empty()) return "0";
    std::string url = apmDnsIp + "d?dn=" + doMain;
    auto reply = HttpClient::Get(url, {.timeout = std::chrono::milliseconds(timeout)});
    if (reply.result != WebRequestResult::Success) {
        LogWebFailure("name lookup", url, reply);
        return "0";
    }
    std::string first = reply.body.substr(0, reply.body.find(';'));
    // Made for the call: a post's thread may still be here while the process's exit
    // handlers run, which would destroy a static one under it.
    const std::regex ipv4(R"(((2[0-4]\d|25[0-5]|[01]?\d\d?)\.){3}(2[0-4]\d|25[0-5]|[01]?\d\d?))");
    return std::regex_search(first, ipv4) ? first : "0";
}

void AppPerMonitoring::PostApmFail(const std::string& sendmsg, const std::string& retip,
                                   const std::string& err_msg) const {
    if (f_code == 0) return;
    try {
        std::string body = sendmsg;
        // The search texts are rebuilt from this copy's code and code_msg, which still match the
        // body because Run made both from the same record. With code 5 and f_code 9, "&code=5"
        // becomes "&code=9", and the fields other than these two stay as they were sent.
        ReplaceFirst(body, "&code=" + ToText(code), "&code=" + ToText(f_code));
        ReplaceFirst(body, "&code_msg=" + code_msg, "&code_msg=" + err_msg);
        WebRequestOptions options{.timeout = std::chrono::milliseconds(timeout), .proxy = ProxyOf(retip, proxyPort)};
        auto reply = HttpClient::Post(apiUrl, std::move(body), options, FORM_CONTENT_TYPE);
        // A failure here is only logged; the completion has already run in the re-post.
        if (reply.result != WebRequestResult::Success) LogWebFailure("failure report", apiUrl, reply);
    } catch (const std::exception& error) {
        Log::Exception(error);
    }
}

void AppPerMonitoring::WaitForPosts() { (void)Workers().Join(std::nullopt); }

bool AppPerMonitoring::WaitForPosts(std::chrono::milliseconds limit) {
    return Workers().Join(std::chrono::steady_clock::now() + limit);
}

}  // namespace moon
