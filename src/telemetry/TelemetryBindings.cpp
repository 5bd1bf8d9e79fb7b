/*
 * Registers the main-phase reporter, the funnel events and their numeric codes in the script
 * environment. Fields are bound to the static members themselves, so a value a script writes is
 * the one the next report or event carries. Two local wrappers adapt calls whose C++ form differs:
 * one takes an optional argument, the other turns an error result into an exception.
 */
#include "telemetry/TelemetryBindings.h"

#include <stdexcept>

#include "lua/LuaClass.h"
#include "telemetry/NewerEventMgr.h"
#include "telemetry/RecordMsg.h"
#include "telemetry/RecordType.h"

namespace moon {

namespace {

// A default argument is not part of a function pointer's type, so the optional parameter is what
// lets repeat be left out; it then counts as false.
void Error(int type, std::string_view recordMsg, std::optional<bool> repeat) {
    RecordMsg::Error(type, recordMsg, repeat.value_or(false));
}

Bytes MD5Hash(std::span<const std::uint8_t> data) {
    auto digest = NewerEventMgr::MD5Hash(data);
    // Empty input gives "the argument 'data' is empty".
    if (!digest) throw std::invalid_argument("the argument '" + digest.error() + "' is empty");
    return *digest;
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
    LuaClass<NewerEventMgr> funnel(env, "NewerEventMgr");
    // The collection address is the build's; scripts read it only.
#define MOON_NEWER_EVENT_BIND(name, initial) \
    if (std::string_view(#name) != "host") funnel.Field<&NewerEventMgr::name>(#name);
    MOON_NEWER_EVENT_FIELDS(MOON_NEWER_EVENT_BIND)
#undef MOON_NEWER_EVENT_BIND
    funnel.ReadOnlyField<&NewerEventMgr::host>("host")
        .Static<&NewerEventMgr::Init>("Init")
        .Static<&NewerEventMgr::Send>("Send")
        .Static<&MD5Hash>("MD5Hash")
        .Static<&NewerEventMgr::MD5Str>("MD5Str");
    // Listed by hand: a new NewerEventId constant must be added here too before scripts can see
    // it.
    LuaEnum(env, "NewerEventId",
            {{"StartGame", NewerEventId::StartGame},
             {"StartXia", NewerEventId::StartXia},
             {"CheckUpdateFinish", NewerEventId::CheckUpdateFinish},
             {"InitLua", NewerEventId::InitLua}});
// Turns TYPE(CrcError, 3004) into {"CrcError", 3004}, so a new record type needs no change here.
#define MOON_RECORD_TYPE_ENTRY(name, code) {#name, code},
    LuaEnum(env, "RecordType", {MOON_RECORD_TYPES(MOON_RECORD_TYPE_ENTRY)});
#undef MOON_RECORD_TYPE_ENTRY
}

}  // namespace moon
