#include "lua/LuaRef.h"

#include "lua/LuaEnv.h"

namespace moon {

namespace detail {

namespace {

// The anchor table of the shared object `owner`'s userdata, pushed; false (nothing
// pushed) once the userdata is gone.
bool PushAnchors(lua_State* L, const void* owner) {
    int base = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LuaEnv::From(L).sharedCache());
    if (lua_rawgetp(L, -1, owner) != LUA_TUSERDATA || lua_getiuservalue(L, -1, 1) != LUA_TTABLE) {
        lua_settop(L, base);
        return false;
    }
    lua_replace(L, base + 1);
    lua_settop(L, base + 1);
    return true;
}

}  // namespace

void RefQueue::Drop(int ref) {
    std::lock_guard lock(m_mutex);
    if (m_state) m_dropped.push_back(ref);
}

void RefQueue::DropAnchored(const void* owner, lua_Integer key) {
    std::lock_guard lock(m_mutex);
    if (m_state) m_droppedAnchored.emplace_back(owner, key);
}

void RefQueue::Release() {
    std::vector<int> dropped;
    std::vector<std::pair<const void*, lua_Integer>> droppedAnchored;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_dropped);
        droppedAnchored.swap(m_droppedAnchored);
    }
    for (int ref : dropped) luaL_unref(m_state, LUA_REGISTRYINDEX, ref);
    for (const auto& [owner, key] : droppedAnchored) {
        if (!PushAnchors(m_state, owner)) continue;
        lua_pushnil(m_state);
        lua_rawseti(m_state, -2, key);
        lua_pop(m_state, 1);
    }
}

void RefQueue::Close() {
    std::lock_guard lock(m_mutex);
    m_state = nullptr;
    m_dropped.clear();
    m_droppedAnchored.clear();
}

}  // namespace detail

LuaRef LuaRef::FromStack(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return {};
    lua_pushvalue(L, index);
    LuaRef ref;
    ref.m_slot = std::make_shared<const Slot>(LuaEnv::From(L).refQueue(), luaL_ref(L, LUA_REGISTRYINDEX));
    return ref;
}

LuaRef LuaRef::AnchoredTo(lua_State* L, int index, int owner) {
    if (lua_isnoneornil(L, index)) return {};
    index = lua_absindex(L, index);
    owner = lua_absindex(L, owner);
    const detail::ObjectBox* box = detail::ToBox(L, owner);
    LuaEnv& env = LuaEnv::From(L);
    lua_Integer key = env.NextAnchorKey();
    if (lua_getiuservalue(L, owner, 1) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 1);
        lua_pushvalue(L, -1);
        lua_setiuservalue(L, owner, 1);
    }
    lua_pushvalue(L, index);
    lua_rawseti(L, -2, key);
    lua_pop(L, 1);
    LuaRef ref;
    ref.m_slot = std::make_shared<const Slot>(env.refQueue(), key, box->ptr);
    return ref;
}

void LuaRef::Push(lua_State* L) const {
    if (state()) {
        PushOnto(L);
    } else {
        lua_pushnil(L);
    }
}

void LuaRef::PushAnchored(lua_State* L) const {
    if (detail::PushAnchors(L, m_slot->owner)) {
        lua_rawgeti(L, -1, m_slot->ref);
        lua_remove(L, -2);
    } else {
        lua_pushnil(L);
    }
}

}  // namespace moon
