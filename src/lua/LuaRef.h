#pragma once
// A Lua value kept by C++: a callback, an entry point, a table a script handed over.
// Copies share one registry reference; when the last copy goes, the reference is
// queued and released at the VM's next Tick, never inside a frame's calls. A reference
// that outlives its VM pushes nil. Push and the VM itself are main-thread only; a
// LuaRef may be copied and dropped on any thread.
//
// A value handed to an object the scripts share (a callback given to a method of a
// shared-owned object) is anchored instead: kept by that object's userdata, not by the
// registry, so a callback that refers back to its object (a socket's connect callback
// that uses the socket) does not keep the object alive for ever. The userdata outlives
// the scripts' last reference for as long as C++ also holds the object (LuaEnv).

#include <lua.hpp>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "lua/LuaStack.h"

namespace moon {

namespace detail {

// The registry references dropped since the last Tick, shared by the VM and its refs.
class RefQueue {
public:
    explicit RefQueue(lua_State* L) : m_state(L) {}

    void Drop(int ref);
    // An anchored value: its key in the userdata of the object at `owner`.
    void DropAnchored(const void* owner, lua_Integer key);
    // Releases what was dropped; the VM calls it from Tick.
    void Release();
    // The VM is going: later drops do nothing and states read as gone.
    void Close();
    [[nodiscard]] lua_State* state() const { return m_state; }

private:
    std::mutex m_mutex;
    std::vector<int> m_dropped;
    std::vector<std::pair<const void*, lua_Integer>> m_droppedAnchored;
    lua_State* m_state;  // nullptr once closed; written only on the main thread
};

}  // namespace detail

class LuaRef {
public:
    LuaRef() = default;
    // The value at `index`; nil or none gives an empty reference.
    [[nodiscard]] static LuaRef FromStack(lua_State* L, int index);
    // The value at `index`, anchored in the shared-owned object's userdata at `owner`.
    [[nodiscard]] static LuaRef AnchoredTo(lua_State* L, int index, int owner);

    [[nodiscard]] bool empty() const { return !m_slot; }
    explicit operator bool() const { return !empty(); }
    // The VM the value lives in, or nullptr when empty or the VM is gone.
    [[nodiscard]] lua_State* state() const { return m_slot ? m_slot->queue->state() : nullptr; }
    // Pushes the value (nil when empty or the VM is gone).
    void Push(lua_State* L) const;
    // Push for a caller that has just taken state() and found it: no second check.
    void PushOnto(lua_State* L) const {
        if (m_slot->owner) {
            PushAnchored(L);
        } else {
            lua_rawgeti(L, LUA_REGISTRYINDEX, m_slot->ref);
        }
    }

private:
    struct Slot {
        Slot(std::shared_ptr<detail::RefQueue> q, lua_Integer r, const void* o = nullptr)
            : queue(std::move(q)), ref(r), owner(o) {}
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        ~Slot() {
            if (owner) {
                queue->DropAnchored(owner, ref);
            } else {
                queue->Drop(static_cast<int>(ref));
            }
        }

        std::shared_ptr<detail::RefQueue> queue;
        lua_Integer ref;     // the registry reference, or the key in the owner's userdata
        const void* owner;   // the shared object the value is anchored to; nullptr: the registry
    };
    // Pushes an anchored value: nil once its object's userdata is gone.
    void PushAnchored(lua_State* L) const;
    std::shared_ptr<const Slot> m_slot;
};

namespace detail {
template <>
struct CrossesAsLuaValue<LuaRef> : std::true_type {};
}  // namespace detail

// Any Lua value: a script's "object" argument or result.
template <>
struct LuaStack<LuaRef> {
    static void Push(lua_State* L, const LuaRef& v) { v.Push(L); }
    static bool Is(lua_State*, int) { return true; }
    static LuaRef Get(lua_State* L, int i) { return LuaRef::FromStack(L, i); }
};

}  // namespace moon
