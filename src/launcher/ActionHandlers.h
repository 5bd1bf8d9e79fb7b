#pragma once
// The receivers of the native side's text messages on the launcher's persistent object
// (the scene object the native side addresses by name): "AndroidBackHost" and
// "AndroidBackLua" from Android code, "IosBackHost" and "IosBackLua" from the iOS host.
// The launcher adds both components when it is created.
//
// A message for the scripts goes through LuaCallBack, which the Lua host sets while it
// runs (the scripts' AndroidCallBack or IosCallBack); before that it is dropped with a
// log line. Main thread.

#include <functional>
#include <string>
#include <string_view>

#include "engine/Component.h"

namespace moon {

class AndroidActionHandler : public Component {
public:
    static inline std::function<void(std::string_view param)> LuaCallBack;

    // Accepted; the host side needs nothing of it.
    void AndroidBackHost(const std::string& param);
    void AndroidBackLua(const std::string& param);

protected:
    void OnAttach() override;
};

class IosActionHandler : public Component {
public:
    static inline std::function<void(std::string_view param)> LuaCallBack;

    // "InitSdk;uuid;name;type" gives the error reporter the device; "InitSdkKx;fields"
    // stores the start parameters ("key|…|…|keyFile|target") and starts the launcher's
    // start-up; anything else is ignored.
    void IosBackHost(const std::string& param);
    void IosBackLua(const std::string& param);

protected:
    void OnAttach() override;
};

}  // namespace moon
