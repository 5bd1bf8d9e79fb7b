#include "luahost/HostBindings.h"

#include <type_traits>

#include "common/FirstUtil.h"
#include "common/GameDefine.h"
#include "common/GameSetting.h"
#include "common/Global.h"
#include "common/Log.h"
#include "launcher/ActionHandlers.h"
#include "lua/LuaClass.h"

namespace moon {

namespace {

// ---- FirstUtil ---------------------------------------------------------------------------

template <class T>
inline constexpr bool ScriptVisibleSetting = !std::is_same_v<T, std::shared_ptr<const Texture2D>>;

// The flag is an output argument, which a Lua caller has no way to receive, so it ends here and
// scripts get the path alone.
std::string PathNoTarget(std::string_view name) {
    bool isLocal = false;
    return FirstUtil::GetPathNoTarget(name, isLocal);
}
// The address and, as the second result, whether it is packed with the application.
std::tuple<std::string, bool> PathWithTarget(std::string_view name) {
    bool isLocal = false;
    std::string path = FirstUtil::GetPath(name, isLocal);
    // Built after the call, once isLocal holds its answer. The tuple reaches Lua as separate
    // results: `local path, packed = moon.FirstUtil.GetPath(name)`.
    return {path, isLocal};
}
void WriteLog(std::string_view msg) { FirstUtil::WriteLog(msg); }

// GetStreamingAssetsPathNoTarget is one Lua name for two C++ overloads, picked apart by the casts.
// Candidates are tried in the order listed: a call with one string has more arguments than the
// first takes (1 > 0), so the second runs; a call with none fits the first.
void BindFirstUtil(LuaEnv& env) {
    // A named variable, not a chained temporary as in the other binders, because the settings
    // macro expands to a separate statement for each entry.
    LuaClass<FirstUtil> cls(env, "FirstUtil");
// Binds a setting under its own member name. Textures (shared_ptr<const Texture2D>) are left out,
// and the initial value in the list is not used here.
#define MOON_FIRST_UTIL_BIND(type, name, initial) \
    if constexpr (ScriptVisibleSetting<type>) cls.Field<&FirstUtil::name>(#name);
    MOON_FIRST_UTIL_SETTINGS(MOON_FIRST_UTIL_BIND)
#undef MOON_FIRST_UTIL_BIND
    cls.Static<&FirstUtil::OutDir>("OutDir")
        .Static<&FirstUtil::OutTmpPath>("OutTmpPath")
        .Static<&FirstUtil::StreamingAssetsPath>("StreamingAssetsPath")
        .Static<static_cast<std::string (*)()>(&FirstUtil::GetStreamingAssetsPathNoTarget),
                static_cast<std::string (*)(std::string_view)>(&FirstUtil::GetStreamingAssetsPathNoTarget)>(
            "GetStreamingAssetsPathNoTarget")
        .Static<&FirstUtil::GetStreamingAssetsPathTargetReplace>("GetStreamingAssetsPathTargetReplace")
        .Static<&FirstUtil::GetFixPath>("GetFixPath")
        .Static<&PathNoTarget>("GetPathNoTarget")
        .Static<&PathWithTarget>("GetPath")
        .Static<&FirstUtil::isFileExists>("isFileExists")
        .Static<&FirstUtil::IsInShenHeStatus>("IsInShenHeStatus")
        .Static<&FirstUtil::Kong>("Kong")
        .Static<&FirstUtil::IsPackLang>("IsPackLang")
        .Static<&FirstUtil::IsUseHttps>("IsUseHttps")
        .Static<&FirstUtil::GetFirstLangPath>("GetFirstLangPath")
        .Static<&FirstUtil::CheckLang>("CheckLang")
        .Static<&FirstUtil::Crc32>("Crc32")
        .Static<&FirstUtil::SimpleStringXor>("SimpleStringXor")
        .Static<&FirstUtil::ReadAllLines>("ReadAllLines")
        .Static<&FirstUtil::AddStepLog>("AddStepLog")
        .Static<&FirstUtil::SendStepLogList>("SendStepLogList")
        .Static<&FirstUtil::ExitApp>("ExitApp")
        .Static<&FirstUtil::ReleaseAndExit>("ReleaseAndExit")
        .Static<&WriteLog>("WriteLog");
}

// ---- GameDefine, Global, GameSetting ------------------------------------------------------

void BindGameDefine(LuaEnv& env) {
    // Field lets scripts read and assign the C++ variable itself, so a script's write is what C++
    // reads next. The BUILD_ flags are ReadOnlyField: scripts can branch on them but not change
    // them.
    LuaClass<GameDefine>(env, "GameDefine")
        .Field<&GameDefine::SERVERLIST_URL>("SERVERLIST_URL")
        .Field<&GameDefine::isActiveSDK>("isActiveSDK")
        .Field<&GameDefine::RECORD_URL>("RECORD_URL")
        .Field<&GameDefine::FEEDBACK_TIP>("FEEDBACK_TIP")
        .Field<&GameDefine::SDKName>("SDKName")
        .Field<&GameDefine::isShowLog>("isShowLog")
        .Field<&GameDefine::GameName>("GameName")
        .Field<&GameDefine::WelcomeWord>("WelcomeWord")
        .Field<&GameDefine::tempAgentId>("tempAgentId")
        .Field<&GameDefine::UpdateUrl>("UpdateUrl")
        .Field<&GameDefine::LoadRootPath>("LoadRootPath")
        .Field<&GameDefine::CheckCtr>("CheckCtr")
        .Field<&GameDefine::CtrPara1>("CtrPara1")
        .Field<&GameDefine::CtrPara2>("CtrPara2")
        .Field<&GameDefine::Langs>("Langs")
        .Field<&GameDefine::CurrLang>("CurrLang")
        .Field<&GameDefine::MixCodePre>("MixCodePre")
        .Field<&GameDefine::resType>("resType")
        .Field<&GameDefine::SpcType>("SpcType")
        .Field<&GameDefine::IsMutLang>("IsMutLang")
        .Field<&GameDefine::EditorShowCollision>("EditorShowCollision")
        .Field<&GameDefine::EditorShowTileLine>("EditorShowTileLine")
        .Field<&GameDefine::EditorNoTarget>("EditorNoTarget")
        .Field<&GameDefine::EditorShowEffectTime>("EditorShowEffectTime")
        .Field<&GameDefine::EditorShowAttr>("EditorShowAttr")
        .Field<&GameDefine::EditorShowGoodsId>("EditorShowGoodsId")
        .Field<&GameDefine::EditorClickBuy>("EditorClickBuy")
        .Field<&GameDefine::EditorBuyBind>("EditorBuyBind")
        .Field<&GameDefine::EditorShowAttrID>("EditorShowAttrID")
        .Field<&GameDefine::EditorRefreshPath>("EditorRefreshPath")
        .Field<&GameDefine::EditorRefreshScript>("EditorRefreshScript")
        .Field<&GameDefine::EditorColorProtocol>("EditorColorProtocol")
        .Field<&GameDefine::EditorBuyNum>("EditorBuyNum")
        .ReadOnlyField<&GameDefine::BUILD_EDITOR>("BUILD_EDITOR")
        .ReadOnlyField<&GameDefine::BUILD_2021>("BUILD_2021")
        .ReadOnlyField<&GameDefine::BUILD_ANDROID>("BUILD_ANDROID")
        .ReadOnlyField<&GameDefine::BUILD_IOS>("BUILD_IOS")
        .ReadOnlyField<&GameDefine::BUILD_STANDALONE>("BUILD_STANDALONE")
        .Static<&GameDefine::IsSpc>("IsSpc")
        .Static<&GameDefine::Init>("Init");
}

// Returns a reference, so scripts work on the one Global of the process and not on a copy.
Global& GlobalInstance() { return Global::Instance(); }

void BindGlobalAndGameSetting(LuaEnv& env) {
    LuaClass<Global>(env, "Global")
        .Instance<&GlobalInstance>()
        .Field<&Global::OutVersion>("OutVersion")
        .Field<&Global::PackVersion>("PackVersion")
        .Method<&Global::ResetData>("ResetData");
    // Three layers, each exposed as a name, a value and a mask. A layer added for scripts needs
    // all three entries to match the others.
    LuaClass<GameSetting>(env, "GameSetting")
        .ReadOnlyField<&GameSetting::LAYER_NAME_DEFAULT>("LAYER_NAME_DEFAULT")
        .ReadOnlyField<&GameSetting::LAYER_NAME_UI>("LAYER_NAME_UI")
        .ReadOnlyField<&GameSetting::LAYER_NAME_HERO>("LAYER_NAME_HERO")
        .ReadOnlyField<&GameSetting::LAYER_VALUE_DEFAULT>("LAYER_VALUE_DEFAULT")
        .ReadOnlyField<&GameSetting::LAYER_VALUE_UI>("LAYER_VALUE_UI")
        .ReadOnlyField<&GameSetting::LAYER_VALUE_HERO>("LAYER_VALUE_HERO")
        .ReadOnlyField<&GameSetting::LAYER_MASK_DEFAULT>("LAYER_MASK_DEFAULT")
        .ReadOnlyField<&GameSetting::LAYER_MASK_UI>("LAYER_MASK_UI")
        .ReadOnlyField<&GameSetting::LAYER_MASK_HERO>("LAYER_MASK_HERO");
}

// ---- Log ---------------------------------------------------------------------------------

void Debug(std::string_view text) { Log::Debug(LogText(text)); }
// Like its neighbours, takes plain text from the script and makes the LogText that Log expects.
void Warn(std::string_view text) { Log::Warn(LogText(text)); }
void Record(std::string_view text) { Log::Record(LogText(text)); }
void Error(std::string_view text) { Log::Error(LogText(text)); }
// A script's own exception: its message, and the Lua traceback of where it was logged.
int Exception(lua_State* L) {
    // A view, not a copy: the string has to stay in stack slot 1 until the record below has been
    // made.
    std::string_view message = LuaStack<std::string_view>::Get(L, 1);
    // Level 1 starts the trace at the caller, since level 0 is this C function itself. The null
    // message keeps the text out of the trace, as the record carries it separately.
    luaL_traceback(L, L, nullptr, 1);
    Log::Exception(Log::ExceptionRecord{"LuaException", std::string(message), lua_tostring(L, -1)});
    // The traceback string is still on the stack; returning 0 makes Lua discard it.
    return 0;
}

void BindLog(LuaEnv& env) {
    LuaClass<Log>(env, "Log")
        .ReadOnlyField<&Log::TRACE>("TRACE")
        .ReadOnlyField<&Log::DEBUG>("DEBUG")
        .ReadOnlyField<&Log::INFO>("INFO")
        .ReadOnlyField<&Log::WARN>("WARN")
        .ReadOnlyField<&Log::RECORD>("RECORD")
        .ReadOnlyField<&Log::EXCEPTION>("EXCEPTION")
        .ReadOnlyField<&Log::ERROR>("ERROR")
        .Field<&Log::LogLevel>("LogLevel")
        .Field<&Log::RecordLevel>("RecordLevel")
        .Field<&Log::IsGmShowLog>("IsGmShowLog")
        .Static<&Log::IsShowLog>("IsShowLog")
        .Static<&Debug>("Debug")
        .Static<&Warn>("Warn")
        .Static<&Record>("Record")
        .Static<&Error>("Error")
        .Static<void(std::string_view)>("Exception", &Exception);
}

// ---- the launcher's native-message receivers ----------------------------------------------

void BindActionHandlers(LuaEnv& env) {
    // Naming Component as base lets a handler be passed wherever a bound function takes a
    // Component. The methods need the object as self, so scripts call them with a colon.
    LuaClass<AndroidActionHandler>(env, "AndroidActionHandler")
        .Base<Component>()
        .Method<&AndroidActionHandler::AndroidBackHost>("AndroidBackHost")
        .Method<&AndroidActionHandler::AndroidBackLua>("AndroidBackLua");
    // Bound without a platform condition, as is the Android handler, so scripts can name both
    // classes in every build.
    LuaClass<IosActionHandler>(env, "IosActionHandler")
        .Base<Component>()
        .Method<&IosActionHandler::IosBackHost>("IosBackHost")
        .Method<&IosActionHandler::IosBackLua>("IosBackLua");
}

}  // namespace

// Component must already be bound in env, because BindActionHandlers names it as a base and bases
// come before derived classes.
void BindHost(LuaEnv& env) {
    BindFirstUtil(env);
    BindGameDefine(env);
    BindGlobalAndGameSetting(env);
    BindLog(env);
    BindActionHandlers(env);
}

}  // namespace moon
