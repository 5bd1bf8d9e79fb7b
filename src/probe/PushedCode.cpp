#include "probe/PushedCode.h"

#include <algorithm>
#include <cctype>

#include "engine/CallGuard.h"
#include "lua/LuaEnv.h"
#include "probe/ProbeWire.h"
#include "probe/Session.h"

namespace moon {

namespace {

constexpr std::string_view TEST_ENDING = "@test.lua";
// Instructions between two looks at the run's limits: rare enough to cost nothing,
// often enough that a run over its memory cap ends at once.
constexpr int CHECK_INTERVAL = 1000;

constexpr const char* OVER_BUDGET = "the pushed code ran past its instruction budget and was stopped";
constexpr const char* OVER_MEMORY = "the pushed code ran past its memory cap and was stopped";

// The pushed run under way; null between runs, when a coroutine the code created (it
// inherits the hook) may be resumed by the game's own scripts. Main thread only.
struct ActiveRun {
    LuaEnv* env = nullptr;
    long long instructionsLeft = 0;
    int interval = CHECK_INTERVAL;
    const char* stoppedBy = nullptr;  // null while both limits hold
};
ActiveRun* g_run = nullptr;

void Spend(lua_State* L, lua_Debug*) {
    if (!g_run) return;
    if (!g_run->stoppedBy) {
        g_run->instructionsLeft -= g_run->interval;
        if (g_run->env->memoryCapReached()) {
            g_run->stoppedBy = OVER_MEMORY;
        } else if (g_run->instructionsLeft <= 0) {
            g_run->stoppedBy = OVER_BUDGET;
        } else {
            return;
        }
    }
    // From now on every instruction raises: code that catches the error (pcall, a
    // coroutine it resumes) meets it again at its first instruction after the catch.
    lua_sethook(L, &Spend, LUA_MASKCOUNT, 1);
    luaL_error(L, "%s", g_run->stoppedBy);
}

// xpcall for the length of a run. An error raised by the hook runs the message handler
// with hooks off, where a handler that loops could never be stopped; so once a limit
// is spent the error passes the caller's handler by.
int HandlerUnlessSpent(lua_State* L) {
    if (g_run && g_run->stoppedBy) return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

int FinishXpcall(lua_State* L, int status, lua_KContext resultsBase) {
    if (status != LUA_OK && status != LUA_YIELD) {
        lua_pushboolean(L, 0);
        lua_pushvalue(L, -2);
        return 2;
    }
    return lua_gettop(L) - static_cast<int>(resultsBase);
}

// xpcall(f, handler, ...) as the base library's, with the handler wrapped; yieldable
// like it, through the continuation.
int GuardedXpcall(lua_State* L) {
    int arguments = lua_gettop(L) - 2;
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, &HandlerUnlessSpent, 1);
    lua_replace(L, 2);
    // f, handler, true, f, arguments...: the results come after the true.
    lua_pushboolean(L, 1);
    lua_pushvalue(L, 1);
    lua_rotate(L, 3, 2);
    int status = lua_pcallk(L, arguments, LUA_MULTRET, 2, 2, &FinishXpcall);
    return FinishXpcall(L, status, 2);
}

// Runs the code at index 1 and pushes the reply text, all under the caller's pcall, so
// a returned value whose __tostring raises is caught like any other error. Lua is built
// as C++ here: an error unwinds this frame and the reply's destructor runs.
int RunAndDescribe(lua_State* L) {
    std::size_t size = 0;
    const char* code = lua_tolstring(L, 1, &size);
    if (luaL_loadbufferx(L, code, size, "=chunk", "t") != LUA_OK) return lua_error(L);
    int base = lua_gettop(L) - 1;
    lua_call(L, 0, LUA_MULTRET);
    std::string reply(probe::PREFIX_RESULT);
    for (int i = base + 1, top = lua_gettop(L); i <= top; ++i) {
        std::size_t length = 0;
        const char* text = luaL_tolstring(L, i, &length);
        reply.append(" ").append(text, length).append(" ");
        lua_pop(L, 1);
    }
    lua_pushlstring(L, reply.data(), reply.size());
    return 1;
}

// Puts the run's limits in place, and takes them away however the run ends: the VM's
// own hook, its xpcall (unless the code replaced it) and no memory cap.
class LimitsScope {
public:
    LimitsScope(LuaEnv& env, const RunLimits& limits) : m_env(env), m_state(env.state()) {
        lua_State* L = m_state;
        m_hook = lua_gethook(L);
        m_mask = lua_gethookmask(L);
        m_count = lua_gethookcount(L);
        m_run.env = &env;
        m_run.instructionsLeft = limits.instructions;
        m_run.interval = std::clamp(limits.instructions, 1, CHECK_INTERVAL);
        g_run = &m_run;
        lua_getglobal(L, "xpcall");
        m_xpcall = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_pushcfunction(L, &GuardedXpcall);
        lua_setglobal(L, "xpcall");
        std::size_t held = env.memoryBytes();
        env.SetMemoryCap(limits.memoryBytes > LuaEnv::NO_MEMORY_CAP - held ? LuaEnv::NO_MEMORY_CAP
                                                                            : held + limits.memoryBytes);
        lua_sethook(L, &Spend, LUA_MASKCOUNT, m_run.interval);
    }
    ~LimitsScope() {
        lua_State* L = m_state;
        g_run = nullptr;
        lua_sethook(L, m_hook, m_mask, m_count);
        bool overMemory = m_env.memoryCapReached();
        m_env.SetMemoryCap(LuaEnv::NO_MEMORY_CAP);
        lua_getglobal(L, "xpcall");
        bool guarded = lua_tocfunction(L, -1) == &GuardedXpcall;
        lua_pop(L, 1);
        if (guarded) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, m_xpcall);
            lua_setglobal(L, "xpcall");
        }
        luaL_unref(L, LUA_REGISTRYINDEX, m_xpcall);
        // What the run took up to its cap is garbage now; the game should not carry it.
        if (overMemory) lua_gc(L, LUA_GCCOLLECT);
    }
    LimitsScope(const LimitsScope&) = delete;
    LimitsScope& operator=(const LimitsScope&) = delete;

    // Why the run was stopped; null when it kept within its limits. A refused growth
    // counts even when the code caught the memory error and ended.
    [[nodiscard]] const char* stoppedBy() const {
        if (m_run.stoppedBy) return m_run.stoppedBy;
        return m_env.memoryCapReached() ? OVER_MEMORY : nullptr;
    }

private:
    LuaEnv& m_env;
    lua_State* m_state;
    lua_Hook m_hook;
    int m_mask;
    int m_count;
    int m_xpcall = LUA_NOREF;
    ActiveRun m_run;
};

}  // namespace

std::string NormalizedProbePath(std::string_view path) {
    std::string normalized(path);
    std::ranges::replace(normalized, '\\', '/');
    for (auto at = normalized.find("//"); at != std::string::npos; at = normalized.find("//", at)) {
        normalized.erase(at, 1);
    }
    return normalized;
}

std::string RunPushedCode(LuaEnv& env, const Session& session, const RunLimits& limits) {
    std::string path = NormalizedProbePath(session.luaPath);
    if (path.size() < TEST_ENDING.size()) {
        return std::string(probe::PREFIX_FAILED) + "the path '" + path + "' is too short to name a file";
    }
    std::string ending = path.substr(path.size() - TEST_ENDING.size());
    std::ranges::transform(ending, ending.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ending != TEST_ENDING) return std::string(probe::PREFIX_RESULT);

    lua_State* L = env.state();
    int top = lua_gettop(L);
    lua_pushcfunction(L, detail::MessageHandler);
    lua_pushcfunction(L, &RunAndDescribe);
    lua_pushlstring(L, session.luaCode.data(), session.luaCode.size());
    int status = LUA_OK;
    const char* stoppedBy = nullptr;
    {
        // Pushed code may destroy the host whose VM it runs in; the VM stays until the run is over.
        CallGuard running;
        LimitsScope scope(env, limits);
        status = lua_pcall(L, 1, 1, top + 1);
        stoppedBy = scope.stoppedBy();
    }
    if (stoppedBy) {
        // Whatever error surfaced last (a memory error, one the code raised itself), the
        // limit is what ended the run.
        lua_settop(L, top);
        return std::string(probe::PREFIX_FAILED) + stoppedBy;
    }
    if (status != LUA_OK) return std::string(probe::PREFIX_FAILED) + detail::TakeError(L, top).Full();
    std::size_t size = 0;
    const char* reply = lua_tolstring(L, -1, &size);
    std::string text(reply, size);
    lua_settop(L, top);
    return text;
}

}  // namespace moon
