#pragma once
// A Lua function held by C++ as a typed callable: LuaFunction<void(float, float,
// float)> for the scripts' Update, LuaFunction<void(Bytes, std::uint8_t)> for a frame
// listener. An empty one (no such global, a nil callback) does nothing when called.
//
// Every call runs under the message handler that adds the Lua traceback. TryCall
// answers the script's error; operator() reports it on the console as an exception
// (LuaEnv::Report) and answers the result type's empty value, so a failing script
// callback never stops the C++ caller. Main thread only; copies share the function.
//
// A call may drop the very LuaFunction it runs through (a callback that clears itself)
// or destroy the object holding it: the function stays on the VM's stack until it
// returns, the call reads nothing of the LuaFunction after it, and the call holds a
// CallGuard so engine objects it destroys are not freed under its caller.

#include <expected>
#include <type_traits>

#include "engine/CallGuard.h"
#include "lua/LuaError.h"
#include "lua/LuaRef.h"

namespace moon {

namespace detail {

int MessageHandler(lua_State* L);
// Pops the error the message handler left at the top and the stack down to `base`.
[[nodiscard]] LuaError TakeError(lua_State* L, int base);
// Console exception line, error count and the process's error listener.
void ReportError(lua_State* L, const LuaError& error);

template <class R>
R ResultAt(lua_State* L, int index) {
    static_assert(!detail::IsBoundClass<R> || std::is_same_v<R, LuaRef>,
                  "results of Lua calls are plain values");
    return LuaStack<R>::Is(L, index) ? LuaStack<R>::Get(L, index) : R{};
}

}  // namespace detail

template <class Signature>
class LuaFunction;

template <class R, class... A>
class LuaFunction<R(A...)> {
public:
    using Signature = R(A...);

    LuaFunction() = default;
    explicit LuaFunction(LuaRef ref) : m_ref(std::move(ref)) {}

    [[nodiscard]] bool empty() const { return m_ref.empty(); }
    explicit operator bool() const { return !empty(); }
    [[nodiscard]] const LuaRef& ref() const { return m_ref; }

    std::expected<R, LuaError> TryCall(const A&... args) const { return CallIn(m_ref.state(), args...); }

    R operator()(const A&... args) const {
        lua_State* L = m_ref.state();
        auto result = CallIn(L, args...);
        if (!result) {
            detail::ReportError(L, result.error());
            if constexpr (!std::is_void_v<R>) return R{};
            else return;
        }
        if constexpr (!std::is_void_v<R>) return std::move(*result);
    }

private:
    // The call in `L`, the VM the function lives in (nullptr: empty or gone).
    std::expected<R, LuaError> CallIn(lua_State* L, const A&... args) const {
        if (!L) {
            if constexpr (std::is_void_v<R>) return {};
            else return R{};
        }
        CallGuard running;
        // The handler goes below the function, and is found by a relative index, so a
        // per-frame call need not ask the VM where the stack's top is; afterwards only it
        // and the result are popped. A failed call leaves the handler and the error.
        constexpr int HANDLER = -2 - static_cast<int>(sizeof...(A));
        lua_pushcfunction(L, detail::MessageHandler);
        m_ref.PushOnto(L);
        (LuaStack<std::remove_cvref_t<A>>::Push(L, args), ...);
        if (lua_pcall(L, sizeof...(A), std::is_void_v<R> ? 0 : 1, HANDLER) != LUA_OK) {
            return std::unexpected(detail::TakeError(L, lua_gettop(L) - 2));
        }
        if constexpr (std::is_void_v<R>) {
            lua_pop(L, 1);
            return {};
        } else {
            R result = detail::ResultAt<R>(L, -1);
            lua_pop(L, 2);
            return result;
        }
    }

    LuaRef m_ref;
};

namespace detail {
template <class S>
struct CrossesAsLuaValue<LuaFunction<S>> : std::true_type {};
}  // namespace detail

// Callbacks: a Lua function, or nil for none. A callable table or userdata is accepted
// too, as Lua itself would call it.
template <class S>
struct LuaStack<LuaFunction<S>> {
    static void Push(lua_State* L, const LuaFunction<S>& v) { v.ref().Push(L); }
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || lua_type(L, i) == LUA_TFUNCTION; }
    // A callback handed to a method of a shared-owned object is anchored to that
    // object, so one that refers back to it does not keep it alive (LuaRef).
    static LuaFunction<S> Get(lua_State* L, int i) {
        if (!lua_isnoneornil(L, i) && !Callable(L, i)) detail::ArgError(L, i, "function");
        if (int owner = detail::AnchorOwner(L, i)) return LuaFunction<S>(LuaRef::AnchoredTo(L, i, owner));
        return LuaFunction<S>(LuaRef::FromStack(L, i));
    }

private:
    static bool Callable(lua_State* L, int i) {
        if (lua_type(L, i) == LUA_TFUNCTION) return true;
        if (luaL_getmetafield(L, i, "__call") == LUA_TNIL) return false;
        lua_pop(L, 1);
        return true;
    }
};

}  // namespace moon
