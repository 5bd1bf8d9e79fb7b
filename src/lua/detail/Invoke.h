#pragma once
// The glue the binding templates generate: one lua_CFunction per bound C++ function,
// which takes the arguments out of the stack (LuaStack), calls the function, pushes
// what it returned and turns a C++ exception into a Lua error with its message.
// Overloads are one function that calls the first candidate whose parameters the Lua
// arguments fit. Every generated function is a closure whose upvalue 1 names the
// operation ("Transform:SetParent") and upvalue 2 tells how it is called, for error
// messages. Internal to src/lua.
//
// Taking an argument may allocate, and an allocation may run finalizers (script code)
// that destroy self or an object argument: objects are looked up again once every
// argument is taken, right before the call. A result read in place from a container
// is copied before its table is built, for the same reason.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "lua/LuaStack.h"

namespace moon::detail {

// How a bound function is reached, which decides how its arguments are counted in
// messages: a method's self is not an argument, a setter's value is "the value".
enum class CallKind { Function = 0, Method = 1, Setter = 2 };

[[noreturn]] void RaiseCppException(lua_State* L, const std::string& what);
[[noreturn]] void NoOverloadError(lua_State* L);

template <class... T>
struct TypeList {};

template <class F>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Ret = R;
    using Params = TypeList<A...>;
    using Self = void;
};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> {
    using Ret = R;
    using Params = TypeList<A...>;
    using Self = C;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (C::*)(A...)> {};

// One parameter: what is taken off the stack and what the function receives.
template <class A, class = void>
struct Arg {
    using Stored = std::remove_cvref_t<A>;
    static bool Is(lua_State* L, int i) { return LuaStack<Stored>::Is(L, i); }
    static Stored Get(lua_State* L, int i) { return LuaStack<Stored>::Get(L, i); }
    static Stored& Pass(Stored& s) { return s; }
};
// References to bound classes are the object itself, never nil and never a copy.
template <class A>
struct Arg<A, std::enable_if_t<std::is_reference_v<A> && IsBoundClass<std::remove_cvref_t<A>>>> {
    using Bare = std::remove_cvref_t<A>;
    using Stored = Bare*;
    static bool Is(lua_State* L, int i) { return IsObject(L, i, &TypeKey<Bare>); }
    static Stored Get(lua_State* L, int i) { return static_cast<Bare*>(CheckObject(L, i, &TypeKey<Bare>, false)); }
    static Bare& Pass(Stored s) { return *s; }
};

// Whether taking a T off the stack may allocate in the VM (a number turned into text, a
// reference kept, a list built), and so run a collection step and the finalizers of
// what it collects, which are script code. Numbers, booleans and bound objects are
// read in place.
template <class T>
struct MayCollectWhenTaken
    : std::bool_constant<!(std::is_arithmetic_v<T> || std::is_enum_v<T> || IsBoundClass<T> ||
                           (std::is_pointer_v<T> && IsBoundClass<std::remove_cv_t<std::remove_pointer_t<T>>>))> {};
template <class T>
struct MayCollectWhenTaken<std::optional<T>> : MayCollectWhenTaken<T> {};
template <class T>
struct MayCollectWhenTaken<std::shared_ptr<T>> : std::false_type {};

// An object argument taken before a later conversion ran finalizers is looked up again:
// they may have destroyed it.
template <class A>
void LookUpAgain(lua_State* L, int index, typename Arg<A>::Stored& stored) {
    using Stored = typename Arg<A>::Stored;
    if constexpr (std::is_pointer_v<Stored> && IsBoundClass<std::remove_cv_t<std::remove_pointer_t<Stored>>>) {
        stored = Arg<A>::Get(L, index);
    }
}

// A reference to plain data (a Vector3 field) is copied out; a reference to anything
// else (an engine object, a singleton) is the object itself.
template <class T>
inline constexpr bool PushedByReference =
    IsBoundClass<T> && (std::is_base_of_v<Object, T> || !std::is_trivially_copyable_v<T>);

// Values that become a table of their own (lists and maps; texts and bytes are strings).
template <class T>
struct BuildsTableOf : std::false_type {};
template <std::ranges::range T>
struct BuildsTableOf<T> {
    using Element = std::remove_cv_t<std::ranges::range_value_t<T>>;
    static constexpr bool value = !std::is_same_v<Element, char> && !std::is_same_v<Element, std::uint8_t>;
};
template <class T>
inline constexpr bool BuildsTable = BuildsTableOf<T>::value;

template <class R>
int PushResult(lua_State* L, R&& result) {
    using Bare = std::remove_cvref_t<R>;
    if constexpr (std::is_reference_v<R> && PushedByReference<Bare>) {
        LuaStack<Bare*>::Push(L, &result);
        return 1;
    } else if constexpr (std::is_reference_v<R> && BuildsTable<Bare>) {
        // Building the table allocates, and the finalizers of a collection step may
        // change a container read in place (a script reassigning the field): the
        // table is built from a copy, which nothing else can reach.
        const Bare copy = result;
        LuaStack<Bare>::Push(L, copy);
        return 1;
    } else if constexpr (requires { LuaStack<Bare>::COUNT; }) {
        LuaStack<Bare>::Push(L, result);
        return LuaStack<Bare>::COUNT;
    } else {
        LuaStack<Bare>::Push(L, result);
        return 1;
    }
}

template <auto F, class Self, class R, class... A, std::size_t... I>
int CallWith(lua_State* L, TypeList<A...>, std::index_sequence<I...>) {
    constexpr int FIRST = std::is_void_v<Self> ? 1 : 2;
    // Self before the arguments: `obj.Method(x)` written for `obj:Method(x)` is a bad
    // self, not whichever argument the shift left without a value.
    [[maybe_unused]] std::conditional_t<std::is_void_v<Self>, void*, Self*> self = nullptr;
    if constexpr (!std::is_void_v<Self>) {
        self = static_cast<Self*>(CheckObject(L, 1, &TypeKey<std::remove_const_t<Self>>, false));
    }
    std::tuple<typename Arg<A>::Stored...> args{Arg<A>::Get(L, FIRST + static_cast<int>(I))...};
    if constexpr ((MayCollectWhenTaken<typename Arg<A>::Stored>::value || ...)) {
        // Nothing runs between these lookups and the call.
        if constexpr (!std::is_void_v<Self>) {
            self = static_cast<Self*>(CheckObject(L, 1, &TypeKey<std::remove_const_t<Self>>, false));
        }
        (LookUpAgain<A>(L, FIRST + static_cast<int>(I), std::get<I>(args)), ...);
    }
    auto call = [&]() -> decltype(auto) {
        if constexpr (std::is_void_v<Self>) {
            return F(Arg<A>::Pass(std::get<I>(args))...);
        } else {
            return (self->*F)(Arg<A>::Pass(std::get<I>(args))...);
        }
    };
    if constexpr (std::is_void_v<R>) {
        call();
        return 0;
    } else {
        return PushResult<R>(L, call());
    }
}

template <auto F>
int Invoke(lua_State* L) {
    using S = Signature<decltype(F)>;
    return []<class... A>(lua_State* L, TypeList<A...> params) {
        return CallWith<F, typename S::Self, typename S::Ret>(L, params, std::index_sequence_for<A...>{});
    }(L, typename S::Params{});
}

// Whether the arguments on the stack fit F's parameters (count and types).
template <auto F>
bool Fits(lua_State* L) {
    using S = Signature<decltype(F)>;
    constexpr int FIRST = std::is_void_v<typename S::Self> ? 1 : 2;
    return []<class... A>(lua_State* L, TypeList<A...>) {
        if (lua_gettop(L) > FIRST - 1 + static_cast<int>(sizeof...(A))) return false;
        if constexpr (FIRST == 2) {
            if (!IsObject(L, 1, &TypeKey<std::remove_const_t<typename S::Self>>)) return false;
        }
        int index = FIRST;
        return (Arg<A>::Is(L, index++) && ...);
    }(L, typename S::Params{});
}

template <auto F>
int Bound(lua_State* L) {
    std::string failure;
    try {
        return Invoke<F>(L);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    RaiseCppException(L, failure);
}

template <auto... F>
int Overloaded(lua_State* L) {
    if constexpr (sizeof...(F) == 1) {
        return Bound<F...>(L);
    } else {
        int results = -1;
        (void)((Fits<F>(L) && ((results = Bound<F>(L)), true)) || ...);
        if (results < 0) NoOverloadError(L);
        return results;
    }
}

// Fields: a member data pointer (instance field) or a pointer to a static variable.
template <class T>
struct FieldValue {
    using Type = T;
    static const T& Load(const T& v) { return v; }
    static void Store(T& v, T value) { v = std::move(value); }
};
template <class T>
struct FieldValue<std::atomic<T>> {
    using Type = T;
    static T Load(const std::atomic<T>& v) { return v.load(); }
    static void Store(std::atomic<T>& v, T value) { v.store(value); }
};

template <auto P>
struct FieldAccess;
template <class C, class T, T C::*P>
struct FieldAccess<P> {
    using Value = FieldValue<T>;
    static constexpr bool IS_STATIC = false;
    static int Get(lua_State* L) {
        C& self = *static_cast<C*>(CheckObject(L, 1, &TypeKey<C>, false));
        return PushResult<const typename Value::Type&>(L, Value::Load(self.*P));
    }
    static int Set(lua_State* L) {
        using Taken = Arg<typename Value::Type>;
        C* self = static_cast<C*>(CheckObject(L, 1, &TypeKey<C>, false));
        auto value = Taken::Get(L, 2);
        if constexpr (MayCollectWhenTaken<typename Taken::Stored>::value) {
            self = static_cast<C*>(CheckObject(L, 1, &TypeKey<C>, false));
        }
        Value::Store(self->*P, std::move(value));
        return 0;
    }
};
template <class T, T* P>
struct FieldAccess<P> {
    using Value = FieldValue<T>;
    static constexpr bool IS_STATIC = true;
    static int Get(lua_State* L) { return PushResult<const typename Value::Type&>(L, Value::Load(*P)); }
    static int Set(lua_State* L) {
        Value::Store(*P, Arg<typename Value::Type>::Get(L, 1));
        return 0;
    }
};

}  // namespace moon::detail
