// The entry points as the scripts' API files declare them: each name the host looks up,
// with the signature it calls it with.

#include "lua/LuaTypeOf.h"
#include "luahost/MainLua.h"

namespace moon {

namespace {

template <class Signature>
LuaFunctionApi EntryPoint(const char* name) {
    return LuaFunctionApi{name, detail::DeclaredSignature<Signature>::Get()};
}

}  // namespace

std::vector<LuaFunctionApi> MainLua::EntryPoints() {
    return {
        EntryPoint<void()>("FirstInit"),
        EntryPoint<UpdateD::Signature>("Update"),
        EntryPoint<void()>("LateUpdate"),
        EntryPoint<ApplicationPauseCallBackD::Signature>("ApplicationPause"),
        EntryPoint<void()>("DestroyGame"),
        EntryPoint<void()>("ondestroy"),
        EntryPoint<ListenerTocD::Signature>("ListenerToc"),
        EntryPoint<HeartTocD::Signature>("HeartToc"),
        EntryPoint<AndroidCallBackD::Signature>("AndroidCallBack"),
        EntryPoint<IosCallBackD::Signature>("IosCallBack"),
        EntryPoint<LuaAlertD::Signature>("LuaAlert"),
    };
}

}  // namespace moon
