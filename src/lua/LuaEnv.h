#pragma once
// The Lua virtual machine (Lua 5.4, built as C++ so a Lua error unwinds C++ frames) and
// what the host needs of it: module loaders and built-in modules, running chunks,
// globals as typed callables, the periodic Tick and disposal. It also owns the VM's
// bound classes: every class a subsystem binds (LuaClass) becomes moon.<Name>.
//
// Created on the main thread and used only there. Allocation goes through a counting
// allocator (memoryBytes), the collector runs in generational mode, the standard
// libraries are open as detail/ScriptLibraries.h restricts them and `print` writes an
// ordinary console line.
//
// Binders: each subsystem binds its own classes; the app lists the binders once
// (AddBinder) and every VM created afterwards runs them in that order, after the
// engine's own classes.
//
// Errors: a script error inside any call from C++ comes back as a LuaError; the host's
// fire-and-forget calls hand it to Report, which writes it to the console as an
// exception (where the reporters capture it), counts it and tells the error listener.
// Every access of the host to script state (calls, chunks, global lookups, which may
// meet metamethods) runs protected; an error outside any of them, the VM's panic, is
// written with its message and ends the process with status 6 (a failed script).

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "lua/LuaApi.h"
#include "lua/LuaError.h"
#include "lua/LuaFunction.h"
#include "lua/LuaRef.h"
#include "lua/detail/ObjectBox.h"

namespace moon {

class LuaEnv {
public:
    LuaEnv();
    ~LuaEnv();
    LuaEnv(const LuaEnv&) = delete;
    LuaEnv& operator=(const LuaEnv&) = delete;

    // The VM that owns `L` (any of its threads).
    [[nodiscard]] static LuaEnv& From(lua_State* L);

    [[nodiscard]] lua_State* state() const { return m_state; }

    using Binder = void (*)(LuaEnv&);
    // Adds a binder run by every VM created from now on; adding one twice keeps the first.
    static void AddBinder(Binder binder);
    // VMs created from now on no longer run it (a test that bound classes for itself).
    static void RemoveBinder(Binder binder);

    // A module loader: the module's source bytes, or nothing to decline (the VM then
    // reports the module as not found, with every searcher's reason). Loaders are asked
    // in the order added, after the VM's preloaded (built-in) modules.
    using Loader = std::function<std::optional<std::string>(const std::string& name)>;
    void AddLoader(Loader loader);
    // A built-in module: `require(name)` runs the opener once and keeps its result.
    void AddBuiltin(const std::string& name, lua_CFunction opener);

    // Compiles and runs `chunk` under `chunkName` with the message handler.
    [[nodiscard]] std::expected<void, LuaError> DoString(std::string_view chunk, std::string_view chunkName);

    // A global as a typed callable; absent or nil gives an empty one, anything else that
    // cannot be called too, with a console warning, as does a lookup that raises (a
    // strict-globals guard on _G refusing the name).
    template <class Signature>
    [[nodiscard]] LuaFunction<Signature> Global(const char* name) {
        return LuaFunction<Signature>(GlobalRef(name));
    }

    // Releases the references C++ dropped and the objects of userdata the collector
    // freed since the last Tick.
    void Tick();
    // A full collection (tests and the end of a run).
    void FullGc();

    // Bytes the VM holds now, and at most so far.
    [[nodiscard]] std::size_t memoryBytes() const { return m_allocated; }
    [[nodiscard]] std::size_t peakMemoryBytes() const { return m_peak; }
    // Growth that would take the VM past `heldAtMost` bytes is refused, which the VM
    // raises as its "not enough memory" error; NO_MEMORY_CAP lifts the cap. Whether a
    // growth was refused since the cap was set.
    void SetMemoryCap(std::size_t heldAtMost);
    [[nodiscard]] bool memoryCapReached() const { return m_memoryCapReached; }
    static constexpr std::size_t NO_MEMORY_CAP = SIZE_MAX;

    // Makes the Lua code running in the newest VM raise "interrupted" at its next
    // instruction, as the standalone interpreter does on an interrupt, so a script that
    // never returns unwinds to the host. Safe in a signal handler. The request lapses
    // with ClearInterrupt, for a signal that came while no Lua code ran.
    static void InterruptRunning();
    static void ClearInterrupt();

    // A script error reached the host: console exception, count, listener.
    void Report(const LuaError& error);
    [[nodiscard]] int errorCount() const { return m_errors; }
    using ErrorListener = std::function<void(const LuaError&)>;
    // Told of every reported error, in any VM; nullptr: nobody.
    static void SetErrorListener(ErrorListener listener);

    // What the VM offers the scripts, as the binding layer registered it.
    [[nodiscard]] const LuaApi& api() const { return m_api; }

    // ---- For the binding layer ---------------------------------------------------------
    [[nodiscard]] LuaApi& api() { return m_api; }
    [[nodiscard]] detail::ClassInfo& AddClass(std::string name, const void* key, const std::type_info& type,
                                              detail::Lifetime lifetime);
    [[nodiscard]] const detail::ClassInfo* FindClass(const void* key) const;
    [[nodiscard]] const detail::ClassInfo* FindClass(const std::type_info& type) const;
    [[nodiscard]] const std::shared_ptr<detail::RefQueue>& refQueue() const { return m_refs; }
    // The VM is being closed (its finalizers run): no new objects are handed to scripts.
    [[nodiscard]] bool closing() const { return m_closing; }
    // The weak table of engine objects' userdata, keyed by object address.
    [[nodiscard]] int objectCache() const { return m_objectCache; }
    // The weak table of shared objects' userdata, keyed by object address: one userdata
    // per object while the scripts can reach one, where values anchored to the object
    // live (LuaRef::AnchoredTo).
    [[nodiscard]] int sharedCache() const { return m_sharedCache; }
    // A key for an anchored value, never handed out twice.
    [[nodiscard]] lua_Integer NextAnchorKey() { return ++m_lastAnchorKey; }
    // Called by a box's __gc: keeps what it owned until the next Tick.
    void Release(detail::ObjectBox&& box);
    // Called by the __gc of a shared object's box that holds anchored values while C++
    // holds the object too: the box (at `index`) is kept, and comes back to the
    // collector once C++ lets go of the object (checked at Tick).
    void KeepWhileShared(int index);

private:
    static void* Allocate(void* ud, void* ptr, std::size_t oldSize, std::size_t newSize);
    static int Searcher(lua_State* L);
    LuaRef GlobalRef(const char* name);
    void InstallHostLibraries();
    // Lets go of the kept boxes whose objects only they hold now.
    void ReleaseUnsharedBoxes();

    lua_State* m_state = nullptr;
    std::size_t m_allocated = 0;
    std::size_t m_peak = 0;
    std::size_t m_memoryCap = NO_MEMORY_CAP;
    bool m_memoryCapReached = false;
    int m_errors = 0;
    bool m_closing = false;
    int m_objectCache = LUA_NOREF;
    int m_sharedCache = LUA_NOREF;
    int m_keptBoxes = LUA_NOREF;  // box -> true, for the boxes KeepWhileShared kept
    lua_Integer m_lastAnchorKey = 0;
    std::shared_ptr<detail::RefQueue> m_refs;
    std::vector<Loader> m_loaders;
    std::unordered_map<const void*, std::unique_ptr<detail::ClassInfo>> m_classes;
    std::unordered_map<std::type_index, const detail::ClassInfo*> m_classesByType;
    std::vector<detail::ObjectBox> m_releasedBoxes;
    LuaApi m_api;
};

}  // namespace moon
