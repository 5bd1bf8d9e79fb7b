#include "ScriptBinders.h"

#include "assets/AssetBindings.h"
#include "i18n/LangBindings.h"
#include "lua/LuaEnv.h"
#include "luahost/HostBindings.h"
#include "luahost/LuaCallHostUtil.h"
#include "nav/NavBindings.h"
#include "net/NetBindings.h"
#include "probe/ProbeBindings.h"
#include "sdk/platform/SdkBindings.h"
#include "telemetry/TelemetryBindings.h"

namespace moon::app {

void AddScriptBinders() {
    LuaEnv::AddBinder(&BindHost);
    LuaEnv::AddBinder(&BindTelemetry);
    LuaEnv::AddBinder(&BindAssets);
    LuaEnv::AddBinder(&BindLuaCallHostUtil);
    LuaEnv::AddBinder(&BindNav);
    LuaEnv::AddBinder(&BindNet);
    LuaEnv::AddBinder(&BindSdk);
    LuaEnv::AddBinder(&BindLang);
    LuaEnv::AddBinder(&BindProbe);
}

}  // namespace moon::app
