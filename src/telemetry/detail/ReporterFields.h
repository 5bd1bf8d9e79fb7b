#pragma once
// What both reporters send about the device, and how a reporter hands one report to
// the network monitor. The field list names each device field once: the main-phase
// reporter copies them from the launcher-phase one, and both copy them into the
// monitor's record.

#include <string>
#include <utility>

#include "telemetry/AppPerMonitoring.h"
#include "telemetry/RecordType.h"

#define MOON_REPORTER_DEVICE_FIELDS(FIELD) \
    FIELD(did)                             \
    FIELD(device)                          \
    FIELD(device_name)                     \
    FIELD(game_version)                    \
    FIELD(os)                              \
    FIELD(os_version)                      \
    FIELD(Mno)                             \
    FIELD(Nm)                              \
    FIELD(channel)                         \
    FIELD(geo)

namespace moon::detail {

// Fills the monitor's shared record with `Reporter`'s endpoint and device fields and
// the report, and starts its post as reporter `number`. Main thread.
template <class Reporter>
void StartApmPost(int number, int code, int serverId, std::string uid, std::string codeMsg) {
    auto& inst = AppPerMonitoring::Inst();
    inst.apiUrl = Reporter::Record_Url;
    inst.code = code;
#define MOON_REPORTER_COPY_FIELD(name) inst.name = Reporter::name;
    MOON_REPORTER_DEVICE_FIELDS(MOON_REPORTER_COPY_FIELD)
#undef MOON_REPORTER_COPY_FIELD
    inst.f_code = RecordType::ApmDnsFail;
    inst.server_id = serverId;
    inst.uid = std::move(uid);
    inst.code_msg = std::move(codeMsg);
    inst.Run(number);
}

}  // namespace moon::detail
