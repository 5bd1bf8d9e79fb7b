#pragma once
// Helpers the Lua binding tests share: run a chunk and say why it failed, evaluate one
// expression into a C++ value, take the message of the error a chunk raises, and keep
// the console lines a test expects so it can assert them.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Console.h"
#include "lua/LuaEnv.h"
#include "lua/LuaStack.h"

namespace moon::test {

// Runs `chunk`; a script error fails the assertion with the script's message and traceback.
inline testing::AssertionResult RunLua(LuaEnv& env, std::string_view chunk) {
    auto done = env.DoString(chunk, "test");
    if (done) return testing::AssertionSuccess();
    return testing::AssertionFailure() << done.error().Full();
}

// The message of the error `chunk` raises; "(no error)" when it runs to the end.
inline std::string ErrorOf(LuaEnv& env, std::string_view chunk) {
    auto done = env.DoString(chunk, "test");
    return done ? std::string("(no error)") : done.error().message;
}

// ErrorOf without the script position a message may start with ("test:3: "): errors
// raised while Lua code calls a bound function carry the caller's line; those raised
// inside a property access, where a metamethod calls the bound getter, carry none.
inline std::string ErrorText(LuaEnv& env, std::string_view chunk) {
    std::string message = ErrorOf(env, chunk);
    constexpr std::string_view PREFIX = "test:";
    if (!message.starts_with(PREFIX)) return message;
    std::size_t at = PREFIX.size();
    while (at < message.size() && message[at] >= '0' && message[at] <= '9') ++at;
    if (at == PREFIX.size() || message.compare(at, 2, ": ") != 0) return message;
    return message.substr(at + 2);
}

// The value of one Lua expression, taken out with the binding layer's own conversion.
// An error or a value of another type fails the test and answers T{}.
template <class T>
T Eval(LuaEnv& env, const std::string& expression) {
    lua_State* L = env.state();
    int base = lua_gettop(L);
    std::string chunk = "return " + expression;
    if (luaL_loadbufferx(L, chunk.data(), chunk.size(), "=eval", "t") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
        ADD_FAILURE() << expression << ": " << lua_tostring(L, -1);
        lua_settop(L, base);
        return T{};
    }
    if (!LuaStack<T>::Is(L, -1)) {
        ADD_FAILURE() << expression << " is a " << luaL_typename(L, -1);
        lua_settop(L, base);
        return T{};
    }
    T value = LuaStack<T>::Get(L, -1);
    lua_settop(L, base);
    return value;
}

// The whole debug library, which scripts do not get, as the global `name`: test code
// that inspects the VM (hooks, upvalues) uses it.
inline void OpenFullDebug(LuaEnv& env, const char* name) {
    luaopen_debug(env.state());
    lua_setglobal(env.state(), name);
}

// Binders every VM made while it lives runs; removed again when it goes, so the tests
// after it in the same process get only the classes they bind themselves.
class ScopedBinders {
public:
    ScopedBinders(std::initializer_list<LuaEnv::Binder> binders) : m_binders(binders) {
        for (LuaEnv::Binder binder : m_binders) LuaEnv::AddBinder(binder);
    }
    ~ScopedBinders() {
        for (LuaEnv::Binder binder : m_binders) LuaEnv::RemoveBinder(binder);
    }
    ScopedBinders(const ScopedBinders&) = delete;
    ScopedBinders& operator=(const ScopedBinders&) = delete;

private:
    std::vector<LuaEnv::Binder> m_binders;
};

// Every console line written while it lives.
class ConsoleCapture {
public:
    ConsoleCapture() : m_subscription([this](const ConsoleLine& line) { lines.push_back(line); }) {}

    [[nodiscard]] std::vector<ConsoleLine> OfKind(ConsoleKind kind) const {
        std::vector<ConsoleLine> found;
        for (const auto& line : lines) {
            if (line.kind == kind) found.push_back(line);
        }
        return found;
    }

    std::vector<ConsoleLine> lines;

private:
    ScopedConsoleSubscription m_subscription;
};

}  // namespace moon::test
