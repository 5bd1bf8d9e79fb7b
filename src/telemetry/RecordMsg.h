#pragma once
// The main-phase reporter: queues the game's problems and milestones as short texts
// with a RecordType and sends them, one at a time, to the collection endpoint through
// the network monitor, each with the player's identity. The main controller starts it
// (Init) from the launcher-phase reporter's values; from then on it also captures the
// console's error, assertion and exception lines, up to a budget per kind for the
// whole process (20 errors, 5 assertions, 20 exceptions; warnings and plain lines
// never). Error sends a text once per process unless asked to repeat it.
//
// All static, all offered to the scripts. The launcher calls Update once per frame,
// after FirstRecordMsg::Update; each step posts at most one report, and only once the
// previous post's completion (APMBack, on the monitor's worker thread) has arrived.
// Queueing and the console capture may run on any thread: the queue, the
// de-duplication table and the budgets share one lock, except that a text already
// sent is recognised without it (the table only grows). The flags are atomic; the
// string and number fields are the main thread's (the scripts write them). Reports are
// lost only when the queue already holds 100, or when there is no endpoint (each
// frame then drops one).

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Console.h"
#include "telemetry/RecordMsgVo.h"
#include "telemetry/detail/ReportQueue.h"
#include "telemetry/detail/SeenTexts.h"

namespace moon {

class RecordMsg {
public:
    static inline std::atomic<bool> IsNewDevice{false};   // copied by Init
    static inline std::atomic<bool> IsNewAccount{false};  // set by the scripts
    static inline std::atomic<bool> IsNewRole{false};     // set by the scripts
    static inline std::string suid = "0";                 // user id
    static inline int selectServerId = 0;                 // game server id
    static inline std::string roleName;
    static inline int roleId = 0;
    static inline std::string longRoleId;  // the character id as text

    // Copied by Init from the launcher-phase reporter; the scripts may overwrite the
    // device fields except game_version.
    static inline std::string Record_Url;
    static inline std::string device;
    static inline std::string did;
    static inline std::string game_version;
    static inline std::string os;
    static inline std::string os_version;
    static inline std::string device_name;
    static inline std::string Nm;
    static inline std::string Mno;
    static inline std::string channel;
    static inline std::string geo;
    static inline std::string screen;  // "1920*1080", set by Init

    // The capture budgets at start, by console kind: error, assertion, warning,
    // information, exception.
    static constexpr std::array<int, 5> SYS_LOG_BUDGETS = {20, 5, 0, 0, 20};

    // Copies the launcher-phase reporter's endpoint, device fields and new-device flag,
    // notes the screen size and subscribes the console capture. Main thread.
    static void Init();

    // Queue without de-duplication, each only while its flag is set: IsNewDevice,
    // IsNewAccount, IsNewRole.
    static void Record(int type, std::string_view recordMsg);
    static void Record1(int type, std::string_view recordMsg);
    static void Record2(int type, std::string_view recordMsg);
    // Queues a non-empty text the first time it is seen, or again when `repeat` is set.
    static void Error(int type, std::string_view recordMsg, bool repeat = false);
    // Error with "Message:{0} Stack:{1}".
    static void Exception(int type, std::string_view stackTrace, std::string_view msg);

    // The per-frame step. Main thread.
    static void Update();
    // The completion of this reporter's post. Any thread.
    static void APMBack();
    // The console capture: within the kind's budget, errors, assertions and exceptions
    // go to Error as "Type:{0} Cond:{1} Stack:{2}". Any thread.
    static void OnLogCallback(std::string_view condition, std::string_view stackTrace, ConsoleKind type);

    [[nodiscard]] static bool isSending() { return s_queue.isSending; }
    [[nodiscard]] static std::size_t queuedCount() { return s_queue.size(); }
    // Posts that have ended, one completion each, since start.
    [[nodiscard]] static std::uint64_t postsCompleted() { return s_queue.completions(); }

    // Unsubscribes the capture; every field, the queue, the table and the budgets back
    // to their start-of-process values (tests, tools).
    static void Reset();

private:
    static void SendAPM(const RecordMsgVo& vo);

    static inline detail::ReportQueue s_queue;
    // Texts sent by Error: read without a lock, added to under s_queue's lock.
    static inline detail::SeenTexts recordDic;
    // Guarded by s_queue's lock.
    static inline std::array<int, 5> restSysLogCount = SYS_LOG_BUDGETS;
    // Main thread.
    static inline Console::SubscriptionId s_capture = 0;
};

}  // namespace moon
