#pragma once
// The launcher-phase reporter: queues the launcher's problems and milestones as short
// texts with a MsgType and sends them, one at a time, to the collection endpoint
// through the network monitor. It works from the launcher's creation (Init) to the
// end of the process, and gathers the device description that both reporters send.
//
// All static. The launcher calls Update once per frame (before RecordMsg::Update);
// each step posts at most one report, and only once the previous post's completion
// (APMBack, on the monitor's worker thread) has arrived. Record and Error may be
// called from any thread; the string fields are the main thread's. Reports are lost
// only when the queue already holds 100, or when there is no endpoint (each frame
// then drops one).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "telemetry/RecordMsgVo.h"
#include "telemetry/detail/ReportQueue.h"

namespace moon {

class FirstRecordMsg {
public:
    // True on the first start on this device (Init).
    static inline std::atomic<bool> IsNewDevice{false};
    // The collection endpoint; set by Init, regional by SetRecordUrl. Empty: no endpoint.
    static inline std::string Record_Url;
    static inline std::string host;    // the collection host of the regional endpoints
    static inline std::string device;  // platform tag: "android" after Init
    static inline std::string did;     // device id
    static inline std::string game_version;  // set by the launcher once it knows the version
    static inline std::string os;
    static inline std::string os_version;
    static inline std::string device_name;
    static inline std::string Nm;  // "WIFI" or "CarrierData"; the SDK's network name later
    static inline std::string Mno;
    static inline std::string channel;
    static inline std::string geo;

    static constexpr std::string_view NewDeviceTag = "NewDeviceTag";  // the preference key

    // New-device test against the stored preferences, the default endpoint from the
    // build configuration, the device description (SetDeviceInfo), and the step-log
    // reporter of FirstUtil. Main thread.
    static void Init();
    // The regional endpoint of FirstUtil::DefaultLang, when the build configuration
    // has one for it; otherwise the endpoint stays. Main thread.
    static void SetRecordUrl();
    // os, os_version, device_name and Nm from the engine's device description.
    static void SetDeviceInfo();
    // Once the platform SDK has started: did, device_name, os, os_version, Nm and Mno
    // from the SDK's device record, channel from its platform record (kxpid); the
    // crash-report user id follows did. What the SDK leaves out becomes empty. Main
    // thread.
    static void SetPlatformInfo();
    // From the iOS host: device id, name and type; the crash-report user id follows.
    static void SetIosDeviceInfo(std::string_view uuid, std::string_view dName, std::string_view dType);

    // Queues only on a new device.
    static void Record(int type, std::string_view recordMsg);
    // Queues any non-empty text.
    static void Error(std::string_view recordMsg, int msgType);

    // The per-frame step. Main thread.
    static void Update();
    // The completion of this reporter's post. Any thread.
    static void APMBack();

    [[nodiscard]] static bool isSending() { return s_queue.isSending; }
    [[nodiscard]] static std::size_t queuedCount() { return s_queue.size(); }
    // Posts that have ended, one completion each, since start.
    [[nodiscard]] static std::uint64_t postsCompleted() { return s_queue.completions(); }

    // Every field, the queue and the sending state back to their start-of-process
    // values (tests, tools).
    static void Reset();

private:
    static void SendAPM(const FirstRecordMsgVo& vo);

    static inline detail::ReportQueue s_queue;
};

}  // namespace moon
