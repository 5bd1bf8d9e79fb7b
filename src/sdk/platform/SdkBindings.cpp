/*
 * Registers the SDK's records, code tables and services in a Lua environment, in that order, from
 * BindSdk. Classes whose functions already suit the scripts are bound directly; small free
 * functions stand in between where something has to be adapted, such as a Lua callback that must
 * become a KXBack. The records share one template and one macro, fed by the property lists that
 * come with the record types, so their fields are not written out here.
 */
#include "sdk/platform/SdkBindings.h"

#include <memory>
#include <string>
#include <string_view>

#include "lua/LuaClass.h"
#include "lua/LuaFunction.h"
#include "sdk/core/DeviceInfo.h"
#include "sdk/core/KXRole.h"
#include "sdk/core/OauthInfo.h"
#include "sdk/core/PlatformInfo.h"
#include "sdk/core/ShareFactory.h"
#include "sdk/core/StateCodes.h"
#include "sdk/core/TencentLocation.h"
#include "sdk/platform/FLog.h"
#include "sdk/platform/IOSSDK.h"
#include "sdk/platform/KXSDK.h"
#include "sdk/platform/KXUtil.h"
#include "sdk/platform/PlatformUtil.h"
#include "sdk/platform/SpecialApiUtil.h"
#include "sdk/platform/TLog.h"

namespace moon {

namespace {

using LuaBack = LuaFunction<void(std::int32_t code, KXText msg, KXText dataStr)>;

// An empty Lua function becomes a null KXBack and not a wrapper around nothing, so code that tests
// the callback, as TLog::SendLog does, still sees that none was given. The lambda keeps its own
// copy of the function because the answer can arrive after the binding call has returned.
KXBack FromLua(const LuaBack& back) {
    if (!back) return nullptr;
    return [back](std::int32_t code, const KXText& msg, const KXText& dataStr) { back(code, msg, dataStr); };
}

// ---- records ---------------------------------------------------------------------------

template <class Record>
std::shared_ptr<Record> NewRecord() {
    return std::make_shared<Record>();
}
template <class Record>
std::shared_ptr<Record> RecordFromJson(std::string_view json) {
    // The text from the script is wrapped as a present value, so an empty string reaches the
    // record as an empty text and not as none.
    return std::make_shared<Record>(KXTextView(json));
}

// These four are bound once, on KXParam; the record classes name KXParam as their base and do not
// repeat them.
std::string ToJson(const KXParam& param) { return param.toJson(); }
void FromJson(KXParam& param, std::string_view json) { param.fromJson(json); }
KXText Get(const KXParam& param, std::string_view key) { return param.get(key); }
void Put(KXParam& param, std::string_view key, KXTextView value) { param.put(key, value); }

// Every record: constructed empty or from a JSON text, its properties as fields.
template <class Record>
LuaClass<Record> RecordClass(LuaEnv& env, const char* name) {
    LuaClass<Record> cls(env, name);
    // The `template` keyword is needed because the type of cls depends on Record; without it the
    // compiler would read the following "<" as a comparison.
    cls.template Base<KXParam>().template Constructor<&NewRecord<Record>, &RecordFromJson<Record>>();
    return cls;
}
// A record's class with a field per property; the rest of the arguments go on binding it.
#define MOON_RECORD_FIELD(type, name) .Field<&Record::name>(#name)
// For KXUser the block makes Record an alias of KXUser, binds the class as "KXUser", turns each
// property x of the list into .Field<&Record::x>("x") and puts the extra .Method call after the
// fields. The braces keep the alias local, so the macro can be used again and again in one
// function. A property added to a list becomes a Lua field with no change here.
#define MOON_BIND_RECORD(Class, PROPERTIES, ...)                                   \
    {                                                                              \
        using Record = Class;                                                      \
        RecordClass<Record>(env, #Class) PROPERTIES(MOON_RECORD_FIELD) __VA_ARGS__; \
    }

bool UserIsAvail(const KXUser& user) { return user.IsAvail(); }
bool IsOauthSucc(const OauthInfo& info) { return info.isOauthSucc(); }

void BindRecords(LuaEnv& env) {
    // Registered ahead of the records, which name this class as their base.
    LuaClass<KXParam>(env, "KXParam")
        .Constructor<&NewRecord<KXParam>, &RecordFromJson<KXParam>>()
        .Method<&ToJson>("toJson")
        .Method<&FromJson>("fromJson")
        .Method<&Get>("get")
        .Method<&Put>("put");
    MOON_BIND_RECORD(PlatformInfo, MOON_PLATFORM_INFO_PROPERTIES)
    MOON_BIND_RECORD(DeviceInfo, MOON_DEVICE_INFO_PROPERTIES)
    MOON_BIND_RECORD(KXUser, MOON_KX_USER_PROPERTIES, .Method<&UserIsAvail>("IsAvail"))
    MOON_BIND_RECORD(OauthInfo, MOON_OAUTH_INFO_PROPERTIES, .Method<&IsOauthSucc>("isOauthSucc"))
    MOON_BIND_RECORD(KXRole, MOON_KX_ROLE_PROPERTIES)
    MOON_BIND_RECORD(ShareItem, MOON_SHARE_ITEM_PROPERTIES)
    MOON_BIND_RECORD(ShareData, MOON_SHARE_DATA_PROPERTIES)
    MOON_BIND_RECORD(TencentLocationPOI, MOON_TENCENT_LOCATION_POI_PROPERTIES)
    MOON_BIND_RECORD(TencentLocationData, MOON_TENCENT_LOCATION_DATA_PROPERTIES)
}

// ---- result codes and share kinds --------------------------------------------------------

#define MOON_LUA_CODE(name, value) {#name, value},

// MOON_LUA_CODE turns each name and value of a code list into a {"name", value} entry, so the Lua
// tables take their names and numbers from the same lists as the C++ side. The comma that ends
// each entry separates it from the next, and a braced list allows one after the last.
void BindCodes(LuaEnv& env) {
    LuaEnum(env, "LoginStateCode", {MOON_LOGIN_STATE_CODES(MOON_LUA_CODE)});
    LuaEnum(env, "UpdateStateCode", {MOON_UPDATE_STATE_CODES(MOON_LUA_CODE)});
    LuaEnum(env, "ExitDialogCode", {MOON_EXIT_DIALOG_CODES(MOON_LUA_CODE)});
    LuaEnum(env, "ShareStateCode", {MOON_SHARE_STATE_CODES(MOON_LUA_CODE)});
    LuaEnum(env, "ImageStateCode", {MOON_IMAGE_STATE_CODES(MOON_LUA_CODE)});
    // Read-only fields, so a script can compare with the share kinds but not change them.
    LuaClass<ShareType>(env, "ShareType")
        .ReadOnlyField<&ShareType::text>("text")
        .ReadOnlyField<&ShareType::link>("link")
        .ReadOnlyField<&ShareType::image>("image")
        .ReadOnlyField<&ShareType::image_with_text>("image_with_text");
}

// ---- services ----------------------------------------------------------------------------

KXText Invoke(std::string_view apiName, KXParam* param, const LuaBack& back) {
    // Uses KXSDK and not KXSDKApi, so the first call from a script also sets up the callback
    // receiver. The returned text is separate from what the callback gets later.
    return KXSDK::invoke(apiName, param, FromLua(back));
}
bool IsSupport(std::string_view apiName) { return KXSDK::isSupport(apiName); }
void SendLog(std::int32_t code, KXTextView value, const LuaBack& back) { TLog::SendLog(code, value, FromLua(back)); }
// The short form, which sends the empty value without a callback. With a function of its own for
// each form, the binding below needs no cast to choose between the overloads of TLog::SendLog.
void SendCode(std::int32_t code) { TLog::SendLog(code); }

void BindServices(LuaEnv& env) {
    LuaClass<KXSDK>(env, "KXSDK").Static<&Invoke>("invoke").Static<&IsSupport>("isSupport");
    LuaClass<PlatformUtil>(env, "PlatformUtil")
        .Static<&PlatformUtil::GetPlatformInfo>("GetPlatformInfo")
        .Static<&PlatformUtil::GetDeviceInfo>("GetDeviceInfo")
        .Static<&PlatformUtil::GetKXParam>("GetKXParam")
        .Static<&PlatformUtil::SetParam>("SetParam");
    LuaClass<ShareFactory>(env, "ShareFactory")
        .Static<&ShareFactory::createText>("createText")
        .Static<&ShareFactory::createLink>("createLink")
        .Static<&ShareFactory::createImage>("createImage")
        .Static<&ShareFactory::createImageWithText>("createImageWithText");
    LuaClass<FLog>(env, "FLog")
        .Static<&FLog::logLoginFinish>("logLoginFinish")
        .Static<&FLog::logSelectServer>("logSelectServer")
        .Static<&FLog::logCreateRole>("logCreateRole")
        .Static<&FLog::logEnterGame>("logEnterGame")
        .Static<&FLog::logRoleLevel>("logRoleLevel")
        .Static<&FLog::logloadStartBeforeLogin>("logloadStartBeforeLogin")
        .Static<&FLog::logloadFinishBeforeLogin>("logloadFinishBeforeLogin")
        .Static<&FLog::logEventLog>("logEventLog");
    // One Lua name over two C++ functions: SendLog takes code, value and callback, SendCode the
    // code alone.
    LuaClass<TLog>(env, "TLog").Static<&SendLog, &SendCode>("SendLog").Static<&TLog::SetDebug>("SetDebug");
    LuaClass<KXUtil>(env, "KXUtil").Static<&KXUtil::Toast>("Toast").Static<&KXUtil::LogError>("LogError");
    LuaClass<SpecialApiUtil>(env, "SpecialApiUtil")
        .Static<&SpecialApiUtil::IsKXPidRaw>("IsKXPidRaw")
        .Static<&SpecialApiUtil::GetRawSpecialCode>("GetRawSpecialCode");
    // Bound although both functions do nothing in this build, so scripts that call them need no
    // platform check.
    LuaClass<IOSSDK>(env, "IOSSDK").Static<&IOSSDK::Call>("Call").Static<&IOSSDK::iOSLog>("iOSLog");
}

}  // namespace

void BindSdk(LuaEnv& env) {
    BindRecords(env);
    BindCodes(env);
    BindServices(env);
}

}  // namespace moon
