#include "probe/PushedCode.h"

#include <algorithm>
#include <cctype>

#include "lua/LuaEnv.h"
#include "probe/ProbeWire.h"
#include "probe/Session.h"

namespace moon {

namespace {

constexpr std::string_view TEST_ENDING = "@test.lua";

// The budget's hook raises only while a pushed run is on the stack: a coroutine the code
// created inherits the hook and may be resumed by the game's own scripts later.
bool g_inPushedRun = false;

void OverBudget(lua_State* L, lua_Debug*) {
    if (g_inPushedRun) luaL_error(L, "the pushed code ran past its instruction budget and was stopped");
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

// Restores the VM's hook and clears the run's flag however the run ends.
class BudgetScope {
public:
    BudgetScope(lua_State* L, int budget)
        : m_state(L), m_hook(lua_gethook(L)), m_mask(lua_gethookmask(L)), m_count(lua_gethookcount(L)) {
        lua_sethook(L, &OverBudget, LUA_MASKCOUNT, budget);
        g_inPushedRun = true;
    }
    ~BudgetScope() {
        g_inPushedRun = false;
        lua_sethook(m_state, m_hook, m_mask, m_count);
    }
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

private:
    lua_State* m_state;
    lua_Hook m_hook;
    int m_mask;
    int m_count;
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

std::string RunPushedCode(LuaEnv& env, const Session& session, int budget) {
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
    {
        BudgetScope scope(L, budget);
        status = lua_pcall(L, 1, 1, top + 1);
    }
    if (status != LUA_OK) return std::string(probe::PREFIX_FAILED) + detail::TakeError(L, top).Full();
    std::size_t size = 0;
    const char* reply = lua_tolstring(L, -1, &size);
    std::string text(reply, size);
    lua_settop(L, top);
    return text;
}

}  // namespace moon
