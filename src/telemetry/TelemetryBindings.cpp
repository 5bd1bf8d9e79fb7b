#include "telemetry/TelemetryBindings.h"

#include "lua/LuaClass.h"
#include "telemetry/RecordMsg.h"
#include "telemetry/RecordType.h"

namespace moon {

namespace {

void Error(int type, std::string_view recordMsg, std::optional<bool> repeat) {
    RecordMsg::Error(type, recordMsg, repeat.value_or(false));
}

}  // namespace

void BindTelemetry(LuaEnv& env) {
    LuaClass<RecordMsg>(env, "RecordMsg")
        .Field<&RecordMsg::IsNewDevice>("IsNewDevice")
        .Field<&RecordMsg::IsNewAccount>("IsNewAccount")
        .Field<&RecordMsg::IsNewRole>("IsNewRole")
        .Field<&RecordMsg::suid>("suid")
        .Field<&RecordMsg::selectServerId>("selectServerId")
        .Field<&RecordMsg::roleName>("roleName")
        .Field<&RecordMsg::roleId>("roleId")
        .Field<&RecordMsg::longRoleId>("longRoleId")
        .Field<&RecordMsg::channel>("channel")
        .Field<&RecordMsg::geo>("geo")
        .Static<&RecordMsg::Record>("Record")
        .Static<&RecordMsg::Record1>("Record1")
        .Static<&RecordMsg::Record2>("Record2")
        .Static<&Error>("Error")
        .Static<&RecordMsg::Exception>("Exception");
#define MOON_RECORD_TYPE_ENTRY(name, code) {#name, code},
    LuaEnum(env, "RecordType", {MOON_RECORD_TYPES(MOON_RECORD_TYPE_ENTRY)});
#undef MOON_RECORD_TYPE_ENTRY
}

}  // namespace moon
