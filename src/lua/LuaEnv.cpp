#include "lua/LuaEnv.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "engine/CallGuard.h"
#include "engine/Console.h"
#include "lua/EngineBindings.h"
#include "lua/detail/ScriptLibraries.h"

namespace moon {

namespace {

// A function-local static is built on first use, so AddBinder also works from another file's
// static initialiser.
std::vector<LuaEnv::Binder>& Binders() {
    static std::vector<LuaEnv::Binder> binders;
    return binders;
}

std::mutex g_listenerMutex;
LuaEnv::ErrorListener g_errorListener;

// A new table with weak values, as a registry reference.
int NewWeakValuedTable(lua_State* L) {
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

// The VM a stop signal interrupts: the newest one, which is the host's.
std::atomic<lua_State*> g_interruptible{nullptr};

void Interrupted(lua_State* L, lua_Debug*) {
    lua_sethook(L, nullptr, 0, 0);
    luaL_error(L, "interrupted");
}

constexpr const char* TRACEBACK_HEADER = "\nstack traceback:";

// What the client reports for a failed script: a panic leaves the VM unusable.
constexpr int PANIC_EXIT_STATUS = 6;

// An error with no protected call to catch it. Every host access runs protected, so
// this is the last resort: the message is written, to stderr too whatever the echo,
// and the process ends at once (returning would abort it without a word).
int Panic(lua_State* L) {
    std::size_t size = 0;
    const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &size) : nullptr;
    std::string message = text ? std::string(text, size) : std::string("(error object is not a string)");
    Console::SetEcho(true);
    Console::Write(ConsoleKind::Exception, "Lua panic: " + message);
    std::fflush(nullptr);
    std::_Exit(PANIC_EXIT_STATUS);
}

// global(name) -> the value, whether it can be called. Run protected: _G may have an
// __index that raises (a strict-globals guard) or runs anything else.
int ReadGlobal(lua_State* L) {
    int type = lua_getglobal(L, lua_tostring(L, 1));
    bool callable = type == LUA_TFUNCTION;
    if (!callable && type != LUA_TNIL && luaL_getmetafield(L, -1, "__call") != LUA_TNIL) {
        lua_pop(L, 1);
        callable = true;
    }
    lua_pushboolean(L, callable);
    return 2;
}

// print(...) as one console line, the values separated by tabs as Lua's own print does.
int Print(lua_State* L) {
    std::string line;
    int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        std::size_t size = 0;
        const char* text = luaL_tolstring(L, i, &size);
        if (i > 1) line += '\t';
        // luaL_tolstring pushed this text, so it is copied before the pop; the explicit size keeps
        // embedded zero bytes.
        line.append(text, size);
        lua_pop(L, 1);
    }
    Console::Write(ConsoleKind::Log, line);
    return 0;
}

}  // namespace

namespace detail {

int MessageHandler(lua_State* L) {
    // The message stays a Lua string with its length (it may hold NUL bytes); the
    // traceback is appended to it.
    if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
        lua_pushvalue(L, 1);
    } else if (!luaL_callmeta(L, 1, "__tostring") || lua_type(L, -1) != LUA_TSTRING) {
        lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    lua_pushliteral(L, "\n");
    luaL_traceback(L, L, nullptr, 1);
    lua_concat(L, 3);
    return 1;
}

LuaError TakeError(lua_State* L, int base) {
    std::size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    // Copied before the stack is cut, because Lua may free a string once it is popped.
    std::string full = text ? std::string(text, size) : std::string("(no error message)");
    lua_settop(L, base);
    LuaError error;
    // For "a.lua:3: boom" plus a traceback the header is found at 13: the message is characters 0
    // to 12 and the traceback starts at 14, past the newline. A compile error in DoString never
    // ran the handler, so it has no header.
    if (auto at = full.find(TRACEBACK_HEADER); at != std::string::npos) {
        error.message = full.substr(0, at);
        error.traceback = full.substr(at + 1);
    } else {
        error.message = std::move(full);
    }
    return error;
}

void ReportError(lua_State* L, const LuaError& error) {
    if (L) {
        LuaEnv::From(L).Report(error);
    } else {
        Console::Write(ConsoleKind::Exception, "LuaException: " + error.message, error.traceback);
    }
}

}  // namespace detail

LuaEnv::LuaEnv() {
    m_state = lua_newstate(&LuaEnv::Allocate, this);
    if (!m_state) std::abort();
    *static_cast<LuaEnv**>(lua_getextraspace(m_state)) = this;
    lua_atpanic(m_state, Panic);
    m_refs = std::make_shared<detail::RefQueue>(m_state);
    lua_State* L = m_state;
    luaL_openlibs(L);
    lua_gc(L, LUA_GCGEN, 0, 0);
    InstallHostLibraries();
    BindEngine(*this);
    for (Binder binder : Binders()) binder(*this);
    g_interruptible.store(m_state);
}

LuaEnv::~LuaEnv() {
    lua_State* self = m_state;
    g_interruptible.compare_exchange_strong(self, nullptr);
    m_closing = true;
    lua_close(m_state);
    m_refs->Close();
    m_releasedBoxes.clear();
}

// A new coroutine starts with a copy of the main thread's extra space, so the pointer set in the
// constructor is found from there too.
LuaEnv& LuaEnv::From(lua_State* L) { return **static_cast<LuaEnv**>(lua_getextraspace(L)); }

void LuaEnv::AddBinder(Binder binder) {
    auto& binders = Binders();
    for (Binder known : binders) {
        if (known == binder) return;
    }
    binders.push_back(binder);
}

void LuaEnv::RemoveBinder(Binder binder) { std::erase(Binders(), binder); }

void* LuaEnv::Allocate(void* ud, void* ptr, std::size_t oldSize, std::size_t newSize) {
    auto* env = static_cast<LuaEnv*>(ud);
    std::size_t held = ptr ? oldSize : 0;
    if (newSize == 0) {
        std::free(ptr);
        env->m_allocated -= held;
        return nullptr;
    }
    if (newSize > held && env->m_allocated + (newSize - held) > env->m_memoryCap) {
        env->m_memoryCapReached = true;
        return nullptr;
    }
    void* grown = std::realloc(ptr, newSize);
    if (!grown) return nullptr;
    env->m_allocated += newSize - held;
    if (env->m_allocated > env->m_peak) env->m_peak = env->m_allocated;
    return grown;
}

void LuaEnv::InstallHostLibraries() {
    lua_State* L = m_state;
    detail::RestrictStandardLibraries(L);
    lua_pushcfunction(L, Print);
    lua_setglobal(L, "print");
    lua_newtable(L);
    lua_setglobal(L, "moon");

    // The loaders come right after the preloaded (built-in) modules, before the file
    // system searchers: scripts come from the script table, not from the disk.
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "searchers");
    lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, -1));
    for (lua_Integer i = count; i >= 2; --i) {
        lua_rawgeti(L, -1, i);
        lua_rawseti(L, -2, i + 1);
    }
    lua_pushcfunction(L, &LuaEnv::Searcher);
    lua_rawseti(L, -2, 2);
    lua_pop(L, 2);

    m_objectCache = NewWeakValuedTable(L);
    m_sharedCache = NewWeakValuedTable(L);
    lua_newtable(L);
    m_keptBoxes = luaL_ref(L, LUA_REGISTRYINDEX);
}

int LuaEnv::Searcher(lua_State* L) {
    std::string name = luaL_checkstring(L, 1);
    LuaEnv& env = From(L);
    for (const Loader& loader : env.m_loaders) {
        std::optional<std::string> source = loader(name);
        if (!source) continue;
        std::string chunkName = "@" + name;
        // Text only: a precompiled chunk is not checked by the VM and can corrupt it.
        if (luaL_loadbufferx(L, source->data(), source->size(), chunkName.c_str(), "t") != LUA_OK) {
            // Raises instead of declining, so a script with a syntax error stops require here and
            // no later searcher is tried.
            return luaL_error(L, "error loading module '%s':\n\t%s", name.c_str(), lua_tostring(L, -1));
        }
        lua_pushstring(L, name.c_str());
        return 2;
    }
    lua_pushfstring(L, "no script '%s' in the script table", name.c_str());
    return 1;
}

void LuaEnv::AddLoader(Loader loader) { m_loaders.push_back(std::move(loader)); }

void LuaEnv::AddBuiltin(const std::string& name, lua_CFunction opener) {
    lua_State* L = m_state;
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, opener);
    lua_setfield(L, -2, name.c_str());
    lua_pop(L, 2);
}

std::expected<void, LuaError> LuaEnv::DoString(std::string_view chunk, std::string_view chunkName) {
    CallGuard running;
    lua_State* L = m_state;
    int base = lua_gettop(L);
    lua_pushcfunction(L, detail::MessageHandler);
    std::string name = "=" + std::string(chunkName);
    if (luaL_loadbufferx(L, chunk.data(), chunk.size(), name.c_str(), "t") != LUA_OK) {
        return std::unexpected(detail::TakeError(L, base));
    }
    if (lua_pcall(L, 0, 0, base + 1) != LUA_OK) return std::unexpected(detail::TakeError(L, base));
    lua_settop(L, base);
    return {};
}

LuaRef LuaEnv::GlobalRef(const char* name) {
    CallGuard running;
    lua_State* L = m_state;
    int base = lua_gettop(L);
    lua_pushcfunction(L, detail::MessageHandler);
    lua_pushcfunction(L, ReadGlobal);
    lua_pushstring(L, name);
    if (lua_pcall(L, 1, 2, base + 1) != LUA_OK) {
        // A guard that refuses the name says the script has no such global.
        LuaError error = detail::TakeError(L, base);
        Console::Write(ConsoleKind::Warning, std::string("the Lua global '") + name + "' cannot be read: " + error.message);
        return {};
    }
    bool callable = lua_toboolean(L, -1);
    int type = lua_type(L, -2);
    if (!callable && type != LUA_TNIL) {
        Console::Write(ConsoleKind::Warning,
                       std::string("the Lua global '") + name + "' is a " + lua_typename(L, type) + ", not a function");
    }
    LuaRef ref = callable ? LuaRef::FromStack(L, -2) : LuaRef();
    lua_settop(L, base);
    return ref;
}

void LuaEnv::SetMemoryCap(std::size_t heldAtMost) {
    m_memoryCap = heldAtMost;
    m_memoryCapReached = false;
}

void LuaEnv::InterruptRunning() {
    // lua_sethook is the one call the VM allows from a signal handler. Calls and
    // returns as well as instructions, so a loop of calls into C stops too.
    if (lua_State* L = g_interruptible.load()) {
        lua_sethook(L, &Interrupted, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
    }
}

void LuaEnv::ClearInterrupt() {
    lua_State* L = g_interruptible.load();
    if (L && lua_gethook(L) == &Interrupted) lua_sethook(L, nullptr, 0, 0);
}

void LuaEnv::Tick() {
    m_refs->Release();
    m_releasedBoxes.clear();
    ReleaseUnsharedBoxes();
}

void LuaEnv::KeepWhileShared(int index) {
    lua_State* L = m_state;
    index = lua_absindex(L, index);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_keptBoxes);
    lua_pushvalue(L, index);
    lua_pushboolean(L, true);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void LuaEnv::ReleaseUnsharedBoxes() {
    lua_State* L = m_state;
    if (detail::IsEmptyTable(L, m_keptBoxes)) return;
    // No collection step, so no finalizer (which may keep another box), while the
    // table of kept boxes is walked.
    bool collecting = lua_gc(L, LUA_GCISRUNNING) == 1;
    if (collecting) lua_gc(L, LUA_GCSTOP);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_keptBoxes);
    int kept = lua_gettop(L);
    lua_newtable(L);
    int unshared = kept + 1;
    lua_Integer count = 0;
    lua_pushnil(L);
    while (lua_next(L, kept) != 0) {
        lua_pop(L, 1);
        const detail::ObjectBox* box = detail::ToBox(L, -1);
        if (!box || box->owner.use_count() <= 1) {
            lua_pushvalue(L, -1);
            lua_rawseti(L, unshared, ++count);
        }
    }
    for (lua_Integer i = 1; i <= count; ++i) {
        lua_rawgeti(L, unshared, i);
        lua_pushnil(L);
        lua_rawset(L, kept);
    }
    lua_settop(L, kept - 1);
    if (collecting) lua_gc(L, LUA_GCRESTART);
}

void LuaEnv::FullGc() {
    // Finalizers are script code.
    CallGuard running;
    Tick();
    lua_gc(m_state, LUA_GCCOLLECT);
    Tick();
}

void LuaEnv::Report(const LuaError& error) {
    ++m_errors;
    Console::Write(ConsoleKind::Exception, "LuaException: " + error.message, error.traceback);
    // The listener runs with the lock held, so it must not call Report or SetErrorListener:
    // std::mutex is not recursive.
    std::lock_guard lock(g_listenerMutex);
    if (g_errorListener) g_errorListener(error);
}

void LuaEnv::SetErrorListener(ErrorListener listener) {
    std::lock_guard lock(g_listenerMutex);
    g_errorListener = std::move(listener);
}

detail::ClassInfo& LuaEnv::AddClass(std::string name, const void* key, const std::type_info& type,
                                    detail::Lifetime lifetime) {
    auto& slot = m_classes[key];
    if (slot) {
        Console::Write(ConsoleKind::Error, "lua: the class " + name + " is bound twice");
        std::abort();
    }
    // Held by pointer so its address survives a rehash of the map; boxes and m_classesByType keep
    // that address.
    slot = std::make_unique<detail::ClassInfo>();
    slot->name = std::move(name);
    slot->key = key;
    slot->lifetime = lifetime;
    m_classesByType[std::type_index(type)] = slot.get();
    return *slot;
}

const detail::ClassInfo* LuaEnv::FindClass(const void* key) const {
    auto found = m_classes.find(key);
    return found == m_classes.end() ? nullptr : found->second.get();
}

const detail::ClassInfo* LuaEnv::FindClass(const std::type_info& type) const {
    auto found = m_classesByType.find(std::type_index(type));
    return found == m_classesByType.end() ? nullptr : found->second;
}

// The collector can run in the middle of a bound call, so the owned object's destructor is put off
// until Tick.
void LuaEnv::Release(detail::ObjectBox&& box) { m_releasedBoxes.push_back(std::move(box)); }

}  // namespace moon
