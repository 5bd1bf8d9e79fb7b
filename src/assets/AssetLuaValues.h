#pragma once
// How the asset manager's objects and callbacks cross into Lua, for every binder that
// hands them to the scripts: a loaded object is the asset when there is one, else the
// bundle, else nil; an HTTP service's object is a string, a TextureAsset, a bundle or
// nil; a script's callback (nil: none) becomes the loader's or the HTTP service's.

#include <memory>
#include <optional>
#include <string>

#include "assets/HttpObject.h"
#include "assets/LoadAssetFinish.h"
#include "lua/LuaFunction.h"
#include "lua/LuaStack.h"
#include "lua/LuaTypeOf.h"

namespace moon {

namespace detail {
template <>
struct CrossesAsLuaValue<LoadedObject> : std::true_type {};
template <>
struct CrossesAsLuaValue<HttpObject> : std::true_type {};
}  // namespace detail

// A loaded object is the asset when there is one, else the bundle, else nil; from the
// scripts, an asset or a bundle userdata.
template <>
struct LuaStack<LoadedObject> {
    static void Push(lua_State* L, const LoadedObject& v) {
        if (v.asset) {
            LuaStack<std::shared_ptr<const Asset>>::Push(L, v.asset);
        } else if (v.bundle) {
            LuaStack<AssetBundle*>::Push(L, v.bundle.get());
        } else {
            lua_pushnil(L);
        }
    }
    static bool Is(lua_State* L, int i) {
        return lua_isnil(L, i) || detail::IsObject(L, i, &detail::TypeKey<AssetBundle>) ||
               detail::IsObject(L, i, &detail::TypeKey<Asset>);
    }
    static LoadedObject Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return {};
        if (detail::IsObject(L, i, &detail::TypeKey<AssetBundle>)) {
            return {LuaStack<AssetBundle*>::Get(L, i)->shared_from_this(), nullptr};
        }
        return {nullptr, LuaStack<std::shared_ptr<Asset>>::Get(L, i)};
    }
};

// An HTTP service's object: a text or bytes as a Lua string, a picture as a
// TextureAsset, a bundle as an AssetBundle the script shares, nothing as nil.
template <>
struct LuaStack<HttpObject> {
    static void Push(lua_State* L, const HttpObject& v) {
        if (const auto* text = std::get_if<std::string>(&v)) {
            LuaStack<std::string>::Push(L, *text);
        } else if (const auto* bytes = std::get_if<Bytes>(&v)) {
            LuaStack<Bytes>::Push(L, *bytes);
        } else if (const auto* texture = std::get_if<std::shared_ptr<const TextureAsset>>(&v)) {
            LuaStack<std::shared_ptr<const TextureAsset>>::Push(L, *texture);
        } else if (const auto* bundle = std::get_if<std::shared_ptr<AssetBundle>>(&v)) {
            LuaStack<std::shared_ptr<AssetBundle>>::Push(L, *bundle);
        } else {
            lua_pushnil(L);
        }
    }
};

template <>
struct LuaTypeOf<LoadedObject> : detail::OneResult<LoadedObject> {
    static LuaType Get() {
        return detail::OrNil(detail::Composite(
            LuaType::Kind::Union, {detail::ObjectType(&detail::TypeKey<Asset>), detail::ObjectType(&detail::TypeKey<AssetBundle>)}));
    }
};
template <>
struct LuaTypeOf<HttpObject> : detail::OneResult<HttpObject> {
    static LuaType Get() {
        return detail::OrNil(detail::Composite(LuaType::Kind::Union, {detail::Simple(LuaType::Kind::String),
                                                                      detail::ObjectType(&detail::TypeKey<TextureAsset>),
                                                                      detail::ObjectType(&detail::TypeKey<AssetBundle>)}));
    }
};

using LuaLoadFinish = LuaFunction<void(LoadedObject, std::optional<std::string>)>;
using LuaHttpFinish = LuaFunction<void(HttpObject, std::string)>;
using LuaTextFinish = LuaFunction<void(std::optional<std::string>)>;

inline LoadAssetFinish FromLua(const LuaLoadFinish& callBack) {
    if (callBack.empty()) return {};
    return LoadAssetFinish([callBack](const LoadedObject& object, const std::optional<std::string>& path) {
        callBack(object, path);
    });
}
inline HttpCallBack FromLua(const LuaHttpFinish& callBack) {
    if (callBack.empty()) return {};
    return [callBack](const HttpObject& object, const std::string& address) { callBack(object, address); };
}
inline TextCallBack FromLua(const LuaTextFinish& callBack) {
    if (callBack.empty()) return {};
    return [callBack](const std::optional<std::string>& text) { callBack(text); };
}

}  // namespace moon
