#pragma once
// The network monitor: carries every report of the two reporters to the collection
// endpoint as one form post, on a worker thread so that a frame never waits for the
// network.
//
// One shared record (Inst) exists per process; a reporter fills it and calls Run,
// which builds the form body on the calling thread and hands a copy of the record to a
// new worker, so the reporters may refill the record for the next report while the
// post runs. On the worker, Commit posts the body. When the endpoint's host name does
// not resolve, it asks the HTTP name service (FirstUtil::apmDnsIp) for the address of
// FirstUtil::apmHost, posts the same body again through that address as an HTTP proxy
// (port: TelemetryConfig::ProxyPort(); a re-post that fails is not retried), and posts
// a second report, of type f_code, that describes the failure. Every Run ends with exactly one completion, on the
// worker: FirstRecordMsg::APMBack for reporter FIRST_RECORD_MSG, RecordMsg::APMBack
// otherwise, whether the post succeeded or not. Failures go to the exception log.
//
// The body is written as the collection service reads it: "&name=value" per field in
// a fixed order, values exactly as they stand (no percent-encoding), so a text with
// "&", "=" or a line break reaches the service unchanged.

#include <chrono>
#include <cstdint>
#include <string>

namespace moon {

class AppPerMonitoring {
public:
    // The reporter numbers of Run.
    static constexpr int FIRST_RECORD_MSG = 1;
    static constexpr int RECORD_MSG = 2;
    static constexpr int DEFAULT_TIMEOUT = 5000;

    int server_id = 0;
    std::string uid;
    // Seconds since 1970-01-01 UTC. Set by the first PostUri and never reset, so every
    // report of the process carries the time of the first one.
    std::int64_t log_time = 0;
    int code = 0;  // the report type
    std::string code_msg;
    std::string did;
    std::string device;
    std::string device_name;
    std::string game_version;
    std::string os;
    std::string os_version;
    std::string Mno;
    std::string Nm;
    std::string channel;
    std::string geo;
    int f_code = 0;  // the type of the name-resolution failure report; 0: no such report
    std::string apiUrl;
    int timeout = DEFAULT_TIMEOUT;  // milliseconds

    // What the worker's copy takes along besides the report, filled by Run: the
    // fallback settings as they stood when its post started.
    std::string apmHost;   // FirstUtil::apmHost
    std::string apmDnsIp;  // FirstUtil::apmDnsIp
    int proxyPort = 0;     // TelemetryConfig::ProxyPort()

    // The shared record, made on first use. Main thread.
    [[nodiscard]] static AppPerMonitoring& Inst();

    // Starts one post of the record's report for reporter `type` and returns at once.
    // Main thread.
    void Run(int type);
    // The form body: "&server_id=…&uid=…&log_time=…&code=…&code_msg=…&did=…&device=…
    // &device_name=…&game_version=…&os=…&os_version=…&Mno=…&Nm=…&channel=…&geo=…".
    [[nodiscard]] std::string PostUri();

    // The worker's steps, on its copy of the record.
    // Posts `body` (through `proxy`, "http://host:port", when not empty) and ends with
    // the completion for reporter `type`.
    void Commit(const std::string& body, int type, const std::string& proxy) const;
    // The IPv4 address the name service gives for `doMain`, or "0".
    [[nodiscard]] std::string DnsRetryGet(const std::string& doMain) const;
    // The failure report: `sendmsg` with this record's code and text replaced by f_code
    // and `err_msg`, posted through `retip` at proxyPort. No completion.
    void PostApmFail(const std::string& sendmsg, const std::string& retip, const std::string& err_msg) const;

    // Waits until every post started so far has ended with its completion (tests).
    // Main thread.
    static void WaitForPosts();
    // The same for at most `limit` (at quit: a name lookup may hang); whether they all
    // ended.
    [[nodiscard]] static bool WaitForPosts(std::chrono::milliseconds limit);
};

}  // namespace moon
