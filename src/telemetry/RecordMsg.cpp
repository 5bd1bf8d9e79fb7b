/*
 * Takes over the launcher reporter's values, gathers reports from game code and the console, and
 * posts them with the player's identity. Init must follow the launcher's setup, since it copies
 * the values once and later changes there do not reach it. Console lines pass the budget in
 * OnLogCallback and then Error's duplicate check before they reach the queue; Update and APMBack
 * drive the sending.
 */
#include "telemetry/RecordMsg.h"

#include "common/FormatText.h"
#include "common/Log.h"
#include "engine/Screen.h"
#include "telemetry/FirstRecordMsg.h"
#include "telemetry/RecordType.h"
#include "telemetry/detail/ReporterFields.h"

namespace moon {

void RecordMsg::Init() {
    Record_Url = FirstRecordMsg::Record_Url;
#define MOON_REPORTER_COPY_FIELD(name) name = FirstRecordMsg::name;
    MOON_REPORTER_DEVICE_FIELDS(MOON_REPORTER_COPY_FIELD)
#undef MOON_REPORTER_COPY_FIELD
    IsNewDevice = FirstRecordMsg::IsNewDevice.load();
    screen = ToText(Screen::width()) + "*" + ToText(Screen::height());
    // A second Init replaces the old subscription; otherwise each console line would be captured
    // twice.
    if (s_capture != 0) Console::Unsubscribe(s_capture);
    s_capture = Console::Subscribe(
        [](const ConsoleLine& line) { OnLogCallback(line.text, line.stackTrace, line.kind); });
}

void RecordMsg::Record(int type, std::string_view recordMsg) {
    if (IsNewDevice) s_queue.Enqueue(recordMsg, type);
}

void RecordMsg::Record1(int type, std::string_view recordMsg) {
    if (IsNewAccount) s_queue.Enqueue(recordMsg, type);
}

void RecordMsg::Record2(int type, std::string_view recordMsg) {
    if (IsNewRole) s_queue.Enqueue(recordMsg, type);
}

void RecordMsg::Error(int type, std::string_view recordMsg, bool repeat) {
    if (recordMsg.empty()) return;
    auto hash = detail::SeenTexts::Hash(recordMsg);
    // A repeated failure, the common case on a broken connection, needs no lock.
    if (!repeat && recordDic.Contains(recordMsg, hash)) return;
    // Insert comes first in the test, so a text sent with repeat is remembered as well. If two
    // threads pass the check above with the same new text, only the one whose Insert succeeds
    // queues it.
    s_queue.Enqueue(recordMsg, type, [&] { return recordDic.Insert(recordMsg, hash) || repeat; });
}

void RecordMsg::Exception(int type, std::string_view stackTrace, std::string_view msg) {
    Error(type, FormatText("Message:{0} Stack:{1}", msg, stackTrace));
}

void RecordMsg::Update() { s_queue.Update(SendAPM); }

void RecordMsg::APMBack() { s_queue.Complete(); }

void RecordMsg::OnLogCallback(std::string_view condition, std::string_view stackTrace, ConsoleKind type) {
    auto kind = static_cast<std::size_t>(type);
    // The kind is the index into the budgets, so the two orders must match. Test and decrement
    // share one lock, so two threads cannot both take the last unit. The 21st console error is
    // refused here, and a line that Error later drops as a duplicate has still used its share.
    bool withinBudget = s_queue.Guarded([kind] {
        if (restSysLogCount[kind] <= 0) return false;
        --restSysLogCount[kind];
        return true;
    });
    if (!withinBudget) return;
    int recordType = 0;
    switch (type) {
        case ConsoleKind::Error: recordType = RecordType::SystemError; break;
        case ConsoleKind::Assert: recordType = RecordType::SystemAssert; break;
        case ConsoleKind::Exception: recordType = RecordType::SystemException; break;
        case ConsoleKind::Warning:
        case ConsoleKind::Log: return;
    }
    Error(recordType, FormatText("Type:{0} Cond:{1} Stack:{2}", ToString(type), condition, stackTrace));
}

void RecordMsg::SendAPM(const RecordMsgVo& vo) {
    if (Record_Url.empty()) return;
    s_queue.isSending = true;
    // The identity is read when sending, not when queueing: roleName "Ann", longRoleId "42" and
    // text "x" give "Ann:::42:::x".
    detail::StartApmPost<RecordMsg>(AppPerMonitoring::RECORD_MSG, vo.msgType, selectServerId, suid,
                                    roleName + ":::" + longRoleId + ":::" + vo.msg);
    Log::Debug(vo.msg);
}

void RecordMsg::Reset() {
    if (s_capture != 0) Console::Unsubscribe(s_capture);
    s_capture = 0;
    IsNewDevice = false;
    IsNewAccount = false;
    IsNewRole = false;
    suid = "0";
    selectServerId = 0;
    roleId = 0;
    for (auto* field : {&roleName, &longRoleId, &Record_Url, &device, &did, &game_version, &os, &os_version,
                        &device_name, &Nm, &Mno, &channel, &geo, &screen}) {
        field->clear();
    }
    s_queue.Guarded([] {
        recordDic.Clear();
        restSysLogCount = SYS_LOG_BUDGETS;
    });
    s_queue.Clear();
}

}  // namespace moon
