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
    const char* name = lua_tostring(L, lua_upvalueindex(1));
    auto kind = static_cast<CallKind>(lua_tointeger(L, lua_upvalueindex(2)));
    return {name ? name : "?", kind};
}

const ClassInfo& ClassOf(lua_State* L, const void* key) {
    const ClassInfo* cls = LuaEnv::From(L).FindClass(key);
    if (!cls) luaL_error(L, "a C++ type that is not bound to Lua reached '%s'", CurrentCall(L).name);
    return *cls;
}

ObjectBox& NewBox(lua_State* L, const ClassInfo& cls, std::size_t extra) {
    void* memory = lua_newuserdatauv(L, sizeof(ObjectBox) + extra, 0);
    auto* box = new (memory) ObjectBox;
    box->cls = &cls;
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.metatable);
    lua_setmetatable(L, -2);
    return *box;
}

}  // namespace

ObjectBox* ToBox(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || lua_rawlen(L, index) < sizeof(ObjectBox)) return nullptr;
    auto* box = static_cast<ObjectBox*>(lua_touserdata(L, index));
    return box->magic == ObjectBox::MAGIC ? box : nullptr;
}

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

void ArgError(lua_State* L, int index, std::string_view expected) {
    CallName call = CurrentCall(L);
    std::string got = TypeNameAt(L, index);
    std::string what(expected);
    if (call.kind == CallKind::Setter && index == 2) {
        luaL_error(L, "bad value for '%s' (%s expected, got %s)", call.name, what.c_str(), got.c_str());
    }
    if (call.kind != CallKind::Function && index == 1) {
        luaL_error(L, "bad self for '%s' (%s expected, got %s)", call.name, what.c_str(), got.c_str());
    }
    int position = call.kind == CallKind::Function ? index : index - 1;
    luaL_error(L, "bad argument #%d to '%s' (%s expected, got %s)", position, call.name, what.c_str(), got.c_str());
    std::abort();  // luaL_error does not return
}

void ClassArgError(lua_State* L, int index, const void* key) {
    const ClassInfo* cls = LuaEnv::From(L).FindClass(key);
    ArgError(L, index, cls ? cls->name : "object");
}

void DestroyedError(lua_State* L, int index, const ObjectBox& box) {
    CallName call = CurrentCall(L);
    int position = call.kind == CallKind::Function ? index : index - 1;
    if (position == 0) luaL_error(L, "'%s' called on a %s that has been destroyed", call.name, box.cls->name.c_str());
    luaL_error(L, "bad argument #%d to '%s' (the %s has been destroyed)", position, call.name, box.cls->name.c_str());
    std::abort();
}

void RaiseCppException(lua_State* L, const std::string& what) {
    luaL_error(L, "%s: %s", CurrentCall(L).name, what.c_str());
    std::abort();
}

void NoOverloadError(lua_State* L) {
    CallName call = CurrentCall(L);
    std::string types;
    for (int i = call.kind == CallKind::Function ? 1 : 2; i <= lua_gettop(L); ++i) {
        if (!types.empty()) types += ", ";
        types += TypeNameAt(L, i);
    }
    luaL_error(L, "no overload of '%s' takes (%s)", call.name, types.c_str());
    std::abort();
}

void PushPointer(lua_State* L, const void* key, void* ptr, void* mostDerived, Object* engineObject,
                 const std::type_info* dynamicType) {
    LuaEnv& env = LuaEnv::From(L);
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

void PushShared(lua_State* L, const void* key, std::shared_ptr<void> owner, void* ptr) {
    ObjectBox& box = NewBox(L, ClassOf(L, key), 0);
    box.ptr = ptr;
    box.owner = std::move(owner);
}

void* NewValueBox(lua_State* L, const void* key, std::size_t size) {
    ObjectBox& box = NewBox(L, ClassOf(L, key), size);
    box.ptr = reinterpret_cast<char*>(&box) + sizeof(ObjectBox);
    return box.ptr;
}

void* CheckObject(lua_State* L, int index, const void* key, bool allowNil) {
    ObjectBox* box = ToBox(L, index);
    if (!box) {
        if (allowNil && lua_isnoneornil(L, index)) return nullptr;
        ClassArgError(L, index, key);
    }
    if (!box->live()) DestroyedError(L, index, *box);
    void* ptr = Upcast(*box, key);
    if (!ptr) ClassArgError(L, index, key);
    return ptr;
}

bool IsObject(lua_State* L, int index, const void* key) {
    const ObjectBox* box = ToBox(L, index);
    return box && Upcast(*box, key);
}

std::shared_ptr<void> CheckShared(lua_State* L, int index, const void* key, void*& ptr) {
    ptr = CheckObject(L, index, key, false);
    ObjectBox* box = ToBox(L, index);
    if (!box->owner) ClassArgError(L, index, key);
    return box->owner;
}

}  // namespace moon::detail
