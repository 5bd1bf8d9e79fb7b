// Objects in and out of the stack, and the argument errors of bound calls.

#include "lua/LuaStack.h"

#include <cstring>
#include <new>

#include "lua/LuaEnv.h"
#include "lua/detail/Invoke.h"

namespace moon::detail {

namespace {

struct CallName {
    const char* name;
    CallKind kind;
};

// Every bound function carries its name and kind as upvalues 1 and 2.
CallName CurrentCall(lua_State* L) {
    // The text belongs to the closure's upvalue, so the pointer holds while the bound function
    // runs.
    const char* name = lua_tostring(L, lua_upvalueindex(1));
    auto kind = static_cast<CallKind>(lua_tointeger(L, lua_upvalueindex(2)));
    return {name ? name : "?", kind};
}

const ClassInfo& ClassOf(lua_State* L, const void* key) {
    const ClassInfo* cls = LuaEnv::From(L).FindClass(key);
    // luaL_error does not return, so the dereference below always has a class.
    if (!cls) luaL_error(L, "a C++ type that is not bound to Lua reached '%s'", CurrentCall(L).name);
    return *cls;
}

ObjectBox& NewBox(lua_State* L, const ClassInfo& cls, std::size_t extra) {
    // A shared object's box has a user value: the table of the values anchored to it.
    void* memory = lua_newuserdatauv(L, sizeof(ObjectBox) + extra, cls.lifetime == Lifetime::Shared ? 1 : 0);
    auto* box = new (memory) ObjectBox;
    box->cls = &cls;
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.metatable);
    lua_setmetatable(L, -2);
    return *box;
}

}  // namespace

bool IsEmptyTable(lua_State* L, int tableRef) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, tableRef);
    lua_pushnil(L);
    bool empty = lua_next(L, -2) == 0;
    lua_settop(L, empty ? -2 : -4);
    return empty;
}

bool SameOwner(const std::shared_ptr<void>& a, const std::shared_ptr<void>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

int AnchorOwner(lua_State* L, int index) {
    if (index == 1) return 0;
    auto kind = static_cast<CallKind>(lua_tointeger(L, lua_upvalueindex(2)));
    if (kind != CallKind::Method && kind != CallKind::Setter) return 0;
    const ObjectBox* box = ToBox(L, 1);
    return box && box->cls->lifetime == Lifetime::Shared && box->owner ? 1 : 0;
}

// Every bound call passes through here, so it asks the VM twice rather than three
// times: lua_touserdata answers nullptr for anything but userdata, and lua_rawlen
// answers 0 for light userdata, which no box is.
ObjectBox* ToBox(lua_State* L, int index) {
    void* memory = lua_touserdata(L, index);
    if (!memory || lua_rawlen(L, index) < sizeof(ObjectBox)) return nullptr;
    auto* box = static_cast<ObjectBox*>(memory);
    // The size test above makes this read stay inside the block; the magic then tells a box from
    // some other userdata that is large enough.
    return box->magic == ObjectBox::MAGIC ? box : nullptr;
}

// Walks from the box's own class towards its bases and converts the pointer at each step, since a
// base part may lie at another address. A class two levels below the wanted one gets two
// conversions. Answers nullptr when the key is not met on the way.
void* Upcast(const ObjectBox& box, const void* key) {
    void* ptr = box.ptr;
    for (const ClassInfo* cls = box.cls; cls; cls = cls->base) {
        if (cls->key == key) return ptr;
        if (!cls->toBase) break;
        ptr = cls->toBase(ptr);
    }
    return nullptr;
}

std::string TypeNameAt(lua_State* L, int index) {
    if (const ObjectBox* box = ToBox(L, index)) return box->cls->name;
    if (lua_type(L, index) == LUA_TNONE) return "no value";
    return luaL_typename(L, index);
}

namespace {

// Raises `message` with the script position that made the call: the bound function's
// caller, or for a field read or write the caller of the metamethod that dispatched it.
[[noreturn]] void Raise(lua_State* L, const std::string& message) {
    lua_Debug ar;
    for (int level = 1; level <= 3 && lua_getstack(L, level, &ar); ++level) {
        lua_getinfo(L, "Sl", &ar);
        if (ar.currentline > 0) {
            // The message is pushed with its length: it may hold NUL bytes a script gave.
            lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
            lua_pushlstring(L, message.data(), message.size());
            lua_concat(L, 2);
            lua_error(L);
        }
    }
    lua_pushlstring(L, message.data(), message.size());
    lua_error(L);
    std::abort();  // lua_error does not return
}

// Methods and instance setters (self, value) take self first; static setters take
// only the value.
bool IsSelf(lua_State* L, const CallName& call, int index) {
    if (index != 1) return false;
    return call.kind == CallKind::Method || (call.kind == CallKind::Setter && lua_gettop(L) >= 2);
}

// How the value at `index` is named in a message.
std::string Position(lua_State* L, const CallName& call, int index) {
    if (IsSelf(L, call, index)) return std::string("self for '") + call.name + "'";
    if (call.kind == CallKind::Setter) return std::string("value for '") + call.name + "'";
    // Self takes index 1 of a method, so its index 3 is reported as argument #2, while index 3 of
    // a plain function stays #3.
    int position = call.kind == CallKind::Function ? index : index - 1;
    return "argument #" + std::to_string(position) + " to '" + call.name + "'";
}

}  // namespace

void ArgError(lua_State* L, int index, std::string_view expected) {
    CallName call = CurrentCall(L);
    Raise(L, "bad " + Position(L, call, index) + " (" + std::string(expected) + " expected, got " + TypeNameAt(L, index) +
                 ")");
}

void ClassArgError(lua_State* L, int index, const void* key) {
    const ClassInfo* cls = LuaEnv::From(L).FindClass(key);
    ArgError(L, index, cls ? cls->name : "object");
}

void DestroyedError(lua_State* L, int index, const ObjectBox& box) {
    CallName call = CurrentCall(L);
    if (IsSelf(L, call, index)) {
        Raise(L, std::string("'") + call.name + "' called on a " + box.cls->name + " that has been destroyed");
    }
    Raise(L, "bad " + Position(L, call, index) + " (the " + box.cls->name + " has been destroyed)");
}

void RangeError(lua_State* L, int index, lua_Integer value, std::string_view range) {
    CallName call = CurrentCall(L);
    Raise(L, "bad " + Position(L, call, index) + " (integer " + std::to_string(value) + " out of range " +
                 std::string(range) + ")");
}

// The inner parentheses build a std::string first; without them two C strings would be added,
// which does not compile.
void RaiseCppException(lua_State* L, const std::string& what) { Raise(L, CurrentCall(L).name + (": " + what)); }

void NoOverloadError(lua_State* L) {
    CallName call = CurrentCall(L);
    std::string types;
    // Starts past self for anything but a plain function, so obj:Set(1, "a") is listed as (number,
    // string).
    for (int i = call.kind == CallKind::Function ? 1 : 2; i <= lua_gettop(L); ++i) {
        if (!types.empty()) types += ", ";
        types += TypeNameAt(L, i);
    }
    Raise(L, std::string("no overload of '") + call.name + "' takes (" + types + ")");
}

void PushPointer(lua_State* L, const void* key, void* ptr, void* mostDerived, Object* engineObject,
                 const std::type_info* dynamicType) {
    LuaEnv& env = LuaEnv::From(L);
    if (env.closing()) {
        lua_pushnil(L);
        return;
    }
    const ClassInfo* cls = dynamicType ? env.FindClass(*dynamicType) : nullptr;
    if (cls) {
        ptr = mostDerived;
    } else {
        cls = &ClassOf(L, key);
    }
    if (!engineObject) {
        NewBox(L, *cls, 0).ptr = ptr;
        return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, env.objectCache());
    if (lua_rawgetp(L, -1, engineObject) == LUA_TUSERDATA) {
        const ObjectBox* cached = ToBox(L, -1);
        if (cached && cached->cls == cls && cached->handle.get() == engineObject) {
            lua_remove(L, -2);
            return;
        }
    }
    lua_pop(L, 1);
    ObjectBox& box = NewBox(L, *cls, 0);
    box.ptr = ptr;
    box.handle = Handle<Object>(engineObject);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, -3, engineObject);
    lua_remove(L, -2);
}

void PushShared(lua_State* L, const void* key, std::shared_ptr<void> owner, void* ptr, void* mostDerived,
                Object* engineObject, const std::type_info* dynamicType) {
    if (LuaEnv::From(L).closing()) {
        lua_pushnil(L);
        return;
    }
    LuaEnv& env = LuaEnv::From(L);
    const ClassInfo* cls = dynamicType ? env.FindClass(*dynamicType) : nullptr;
    if (cls) {
        ptr = mostDerived;
    } else {
        cls = &ClassOf(L, key);
    }
    // The box the scripts can still reach, when there is one: values anchored to the
    // object live in it.
    lua_rawgeti(L, LUA_REGISTRYINDEX, env.sharedCache());
    if (lua_rawgetp(L, -1, ptr) == LUA_TUSERDATA) {
        const ObjectBox* cached = ToBox(L, -1);
        if (cached && cached->cls == cls && cached->ptr == ptr && SameOwner(cached->owner, owner)) {
            lua_remove(L, -2);
            return;
        }
    }
    lua_pop(L, 1);
    ObjectBox& box = NewBox(L, *cls, 0);
    box.ptr = ptr;
    box.owner = std::move(owner);
    if (engineObject) box.handle = Handle<Object>(engineObject);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, -3, ptr);
    lua_remove(L, -2);
}

// The storage sits right behind the box in the same userdata and is raw: the caller constructs the
// value in it, as LuaStack<T>::Push does with placement new.
void* NewValueBox(lua_State* L, const void* key, std::size_t size) {
    ObjectBox& box = NewBox(L, ClassOf(L, key), size);
    box.ptr = reinterpret_cast<char*>(&box) + sizeof(ObjectBox);
    return box.ptr;
}

void* CheckObjectSlow(lua_State* L, int index, const void* key, bool allowNil) {
    ObjectBox* box = ToBox(L, index);
    if (!box) {
        if (allowNil && lua_isnoneornil(L, index)) return nullptr;
        ClassArgError(L, index, key);
    }
    // Tested before the class, so a destroyed object of the wrong class is reported as destroyed
    // and not as a type mismatch.
    if (!box->live()) DestroyedError(L, index, *box);
    void* ptr = Upcast(*box, key);
    if (!ptr) ClassArgError(L, index, key);
    return ptr;
}

// Ignores whether the object is live: an overload is chosen by class alone, and taking the
// argument out then raises the destroyed error.
bool IsObject(lua_State* L, int index, const void* key) {
    const ObjectBox* box = ToBox(L, index);
    return box && Upcast(*box, key);
}

std::shared_ptr<void> CheckShared(lua_State* L, int index, const void* key, void*& ptr) {
    ptr = CheckObject(L, index, key, false);
    ObjectBox* box = ToBox(L, index);
    // CheckObject has already raised for anything but a live object, so the box exists. One pushed
    // by plain pointer or by value has no owner to share and gets the same error as a wrong class.
    if (!box->owner) ClassArgError(L, index, key);
    return box->owner;
}

}  // namespace moon::detail
