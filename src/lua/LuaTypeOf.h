#pragma once
// The script-side type of each C++ type that crosses into Lua, one LuaTypeOf<T> beside
// each LuaStack<T> (a header that adds a LuaStack adds its LuaTypeOf), and the
// signatures of bound functions as the scripts call them, for the binding registry
// (LuaApi). Numbers are integers or numbers, enumerations integers, texts and byte
// arrays strings, lists and maps tables of their element types, pointers and shared
// objects their class or nil, optionals their value or nil, callbacks functions.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "lua/LuaApi.h"
#include "lua/LuaFunction.h"
#include "lua/LuaRef.h"
#include "lua/detail/Invoke.h"

namespace moon {

template <class T, class = void>
struct LuaTypeOf;

namespace detail {

[[nodiscard]] inline LuaType Simple(LuaType::Kind kind) { return LuaType{kind, nullptr, {}, nullptr}; }
[[nodiscard]] inline LuaType Composite(LuaType::Kind kind, std::vector<LuaType> parts) {
    return LuaType{kind, nullptr, std::move(parts), nullptr};
}
[[nodiscard]] inline LuaType ObjectType(const void* key) { return LuaType{LuaType::Kind::Object, key, {}, nullptr}; }
[[nodiscard]] inline LuaType OrNil(LuaType type) { return Composite(LuaType::Kind::Optional, {std::move(type)}); }

template <class T>
LuaType TypeOf() {
    return LuaTypeOf<std::remove_cvref_t<T>>::Get();
}

// What a bound function's results are: none, one, or one per tuple element.
template <class R>
std::vector<LuaType> ResultsOf() {
    using Bare = std::remove_cvref_t<R>;
    if constexpr (std::is_void_v<R>) {
        return {};
    } else if constexpr (std::is_reference_v<R> && IsBoundClass<Bare>) {
        return {ObjectType(&TypeKey<Bare>)};  // a reference is never nil
    } else {
        return LuaTypeOf<Bare>::Results();
    }
}

// A parameter as the script passes it: a reference to a bound class is the object, never nil.
template <class A>
LuaType ParamOf() {
    using Bare = std::remove_cvref_t<A>;
    if constexpr (std::is_reference_v<A> && IsBoundClass<Bare>) return ObjectType(&TypeKey<Bare>);
    else return TypeOf<A>();
}

template <class R, class... A>
LuaSignature SignatureFrom(TypeList<A...>) {
    return LuaSignature{{ParamOf<A>()...}, ResultsOf<R>()};
}

// F's signature as the scripts call it. `dropFirst`: F is a plain function bound as a
// method, whose first parameter is the self the script's colon passes.
template <auto F, bool dropFirst = false>
LuaSignature SignatureOf() {
    using S = Signature<decltype(F)>;
    LuaSignature signature = SignatureFrom<typename S::Ret>(typename S::Params{});
    if constexpr (dropFirst && std::is_void_v<typename S::Self>) {
        if (!signature.params.empty()) signature.params.erase(signature.params.begin());
    }
    return signature;
}

// The signature a hand-written lua_CFunction declares, as a function type R(A...).
template <class Declared>
struct DeclaredSignature;
template <class R, class... A>
struct DeclaredSignature<R(A...)> {
    static LuaSignature Get() { return SignatureFrom<R>(TypeList<A...>{}); }
};

template <class T>
struct OneResult {
    static std::vector<LuaType> Results() { return {LuaTypeOf<T>::Get()}; }
};

}  // namespace detail

template <>
struct LuaTypeOf<bool> : detail::OneResult<bool> {
    static LuaType Get() { return detail::Simple(LuaType::Kind::Boolean); }
};
template <class T>
struct LuaTypeOf<T, std::enable_if_t<(std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T>>>
    : detail::OneResult<T> {
    static LuaType Get() { return detail::Simple(LuaType::Kind::Integer); }
};
template <class T>
struct LuaTypeOf<T, std::enable_if_t<std::is_floating_point_v<T>>> : detail::OneResult<T> {
    static LuaType Get() { return detail::Simple(LuaType::Kind::Number); }
};
template <class T>
struct LuaTypeOf<T, std::enable_if_t<std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                                     std::is_same_v<T, const char*> || std::is_same_v<T, std::vector<std::uint8_t>> ||
                                     std::is_same_v<T, std::span<const std::uint8_t>>>> : detail::OneResult<T> {
    static LuaType Get() { return detail::Simple(LuaType::Kind::String); }
};
template <>
struct LuaTypeOf<LuaRef> : detail::OneResult<LuaRef> {
    static LuaType Get() { return detail::Simple(LuaType::Kind::Any); }
};
template <class T>
struct LuaTypeOf<std::optional<T>> : detail::OneResult<std::optional<T>> {
    static LuaType Get() { return detail::OrNil(detail::TypeOf<T>()); }
};
template <class T, std::size_t N>
struct LuaTypeOf<std::array<T, N>> : detail::OneResult<std::array<T, N>> {
    static LuaType Get() { return detail::Composite(LuaType::Kind::List, {detail::TypeOf<T>()}); }
};
template <class T, class A>
struct LuaTypeOf<std::vector<T, A>, std::enable_if_t<!std::is_same_v<T, std::uint8_t>>>
    : detail::OneResult<std::vector<T, A>> {
    static LuaType Get() { return detail::Composite(LuaType::Kind::List, {detail::TypeOf<T>()}); }
};
template <class K, class V, class C, class A>
struct LuaTypeOf<std::map<K, V, C, A>> : detail::OneResult<std::map<K, V, C, A>> {
    static LuaType Get() { return detail::Composite(LuaType::Kind::Map, {detail::TypeOf<K>(), detail::TypeOf<V>()}); }
};
template <class K, class V, class H, class E, class A>
struct LuaTypeOf<std::unordered_map<K, V, H, E, A>> : detail::OneResult<std::unordered_map<K, V, H, E, A>> {
    static LuaType Get() { return detail::Composite(LuaType::Kind::Map, {detail::TypeOf<K>(), detail::TypeOf<V>()}); }
};
template <class... T>
struct LuaTypeOf<std::tuple<T...>> {
    static std::vector<LuaType> Results() { return {detail::TypeOf<T>()...}; }
};
template <class T>
struct LuaTypeOf<T*, std::enable_if_t<detail::IsBoundClass<T>>> : detail::OneResult<T*> {
    static LuaType Get() { return detail::OrNil(detail::ObjectType(&detail::TypeKey<std::remove_const_t<T>>)); }
};
template <class T>
struct LuaTypeOf<T, std::enable_if_t<detail::IsBoundClass<T>>> : detail::OneResult<T> {
    static LuaType Get() { return detail::ObjectType(&detail::TypeKey<T>); }
};
template <class T>
struct LuaTypeOf<std::shared_ptr<T>> : detail::OneResult<std::shared_ptr<T>> {
    static LuaType Get() { return detail::OrNil(detail::ObjectType(&detail::TypeKey<std::remove_const_t<T>>)); }
};
// A callback, or nil for none.
template <class R, class... A>
struct LuaTypeOf<LuaFunction<R(A...)>> : detail::OneResult<LuaFunction<R(A...)>> {
    static LuaType Get() {
        LuaType type = detail::Simple(LuaType::Kind::Function);
        type.signature = std::make_shared<const LuaSignature>(detail::SignatureFrom<R>(detail::TypeList<A...>{}));
        return detail::OrNil(std::move(type));
    }
};

}  // namespace moon
