/*
 * Pins Lua values in the registry for C++ holders: FromStack takes a slot, the end of the last
 * copy queues it through Drop, and Release gives queued slots back to Lua.
 */
#include "lua/LuaRef.h"

#include "lua/LuaEnv.h"

namespace moon {

namespace detail {

void RefQueue::Drop(int ref) {
    std::lock_guard lock(m_mutex);
    if (m_state) m_dropped.push_back(ref);
}

void RefQueue::Release() {
    std::vector<int> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_dropped);
    }
    // Runs outside the lock, so a Drop on another thread waits only for the swap.
    for (int ref : dropped) luaL_unref(m_state, LUA_REGISTRYINDEX, ref);
}

void RefQueue::Close() {
    std::lock_guard lock(m_mutex);
    m_state = nullptr;
    m_dropped.clear();
}

}  // namespace detail

LuaRef LuaRef::FromStack(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return {};
    lua_pushvalue(L, index);
    LuaRef ref;
    ref.m_slot = std::make_shared<const Slot>(LuaEnv::From(L).refQueue(), luaL_ref(L, LUA_REGISTRYINDEX));
    return ref;
}

void LuaRef::Push(lua_State* L) const {
    if (state()) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_slot->ref);
    } else {
        lua_pushnil(L);
    }
}

}  // namespace moon
