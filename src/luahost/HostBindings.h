#pragma once
// The launcher's and the game's settings holders and the log as the scripts see them:
// moon.FirstUtil, moon.GameDefine, moon.Global (moon.Global.Instance), moon.GameSetting
// and moon.Log, and the launcher's native-message receivers (moon.AndroidActionHandler,
// moon.IosActionHandler). A binder for LuaEnv::AddBinder.

namespace moon {

class LuaEnv;

void BindHost(LuaEnv& env);

}  // namespace moon
