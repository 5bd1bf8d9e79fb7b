// Class tables, metatables and the metamethods every bound class shares.

#include "lua/LuaClass.h"

#include <cstdio>

namespace moon {

namespace detail {

namespace {

int NewTableRef(lua_State* L) {
    lua_newtable(L);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

// A bound function as a closure carrying its name and call kind (for messages).
void PushBound(lua_State* L, lua_CFunction fn, const std::string& name, CallKind kind) {
    lua_pushlstring(L, name.data(), name.size());
    lua_pushinteger(L, static_cast<lua_Integer>(kind));
    lua_pushcclosure(L, fn, 2);
}

// table[name] = the value at the top, without metamethods (class tables have them).
void SetInTable(lua_State* L, int tableRef, const char* name) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, tableRef);
    lua_pushstring(L, name);
    lua_rotate(L, -3, -1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// obj.key: a method, else a property getter, else nil. Upvalues: methods, getters.
int InstanceIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(2)) == LUA_TNIL) return 1;
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

// A class without properties answers obj.key from its methods table, a lookup the VM
// makes itself; calling out to InstanceIndex would cost about as much as the method
// call. The first property (its own or a base's) switches __index to InstanceIndex,
// which answers the same for methods. A metamethod bound as "__index" is kept.
void IndexThroughGetters(lua_State* L, const ClassInfo& cls) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.metatable);
    if (lua_getfield(L, -1, "__index") != LUA_TFUNCTION) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, cls.methods);
        lua_rawgeti(L, LUA_REGISTRYINDEX, cls.getters);
        lua_pushcclosure(L, InstanceIndex, 2);
        lua_setfield(L, -3, "__index");
    }
    lua_pop(L, 2);
}

// obj.key = value and moon.X.key = value through a setter, which takes (self, value)
// or (value). Upvalues: setters, the refusal for other keys ("Transform has no writable
// member"), whether the setter takes self.
int NewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TNIL) {
        // The key is kept with its length: a script's key may hold NUL bytes.
        luaL_where(L, 1);
        lua_pushvalue(L, lua_upvalueindex(2));
        lua_pushliteral(L, " '");
        luaL_tolstring(L, 2, nullptr);
        lua_pushliteral(L, "'");
        lua_concat(L, 5);
        return lua_error(L);
    }
    bool withSelf = lua_toboolean(L, lua_upvalueindex(3));
    if (withSelf) lua_pushvalue(L, 1);
    lua_pushvalue(L, 3);
    lua_call(L, withSelf ? 2 : 1, 0);
    return 0;
}

void PushNewIndex(lua_State* L, int settersRef, const std::string& refusal, bool withSelf) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, settersRef);
    lua_pushlstring(L, refusal.data(), refusal.size());
    lua_pushboolean(L, withSelf);
    lua_pushcclosure(L, NewIndex, 3);
}

// moon.X.key for static properties. Upvalue: static getters.
int StaticIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TNIL) return 1;
    lua_call(L, 0, 1);
    return 1;
}


// moon.X(...): drops the class table and runs the constructor in this frame, so its
// name and kind (upvalues 1 and 2) are the constructor's own. Upvalue 3: the function.
int CallConstructor(lua_State* L) {
    // A script can reach the metamethod itself (the class table's metatable is open)
    // and call it with nothing; lua_remove(L, 1) on an empty stack would move the top
    // below this frame.
    if (lua_gettop(L) > 0) lua_remove(L, 1);
    return lua_tocfunction(L, lua_upvalueindex(3))(L);
}

// Whether the box at 1 holds anchored values (LuaRef::AnchoredTo); leaves the stack.
bool HasAnchors(lua_State* L) {
    bool any = lua_getiuservalue(L, 1, 1) == LUA_TTABLE && (lua_pushnil(L), lua_next(L, -2) != 0);
    lua_settop(L, 1);
    return any;
}

// A shared object's box that holds anchored values, found unreachable by the
// collector: another box of the object, made meanwhile, takes the values over; or,
// while C++ still holds the object, the box stays (its finalizer set again), so the
// values live on with the object. Answers whether the box stays.
bool KeepsAnchors(lua_State* L, const ObjectBox& box, LuaEnv& env) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, env.sharedCache());
    int cache = lua_gettop(L);
    if (lua_rawgetp(L, cache, box.ptr) == LUA_TUSERDATA && !lua_rawequal(L, -1, 1)) {
        const ObjectBox* other = ToBox(L, -1);
        if (other && SameOwner(other->owner, box.owner)) {
            int otherBox = lua_gettop(L);
            if (lua_getiuservalue(L, otherBox, 1) != LUA_TTABLE) {
                lua_pop(L, 1);
                lua_newtable(L);
                lua_pushvalue(L, -1);
                lua_setiuservalue(L, otherBox, 1);
            }
            int to = lua_gettop(L);
            lua_getiuservalue(L, 1, 1);
            lua_pushnil(L);
            while (lua_next(L, -2) != 0) {
                lua_pushvalue(L, -2);
                lua_insert(L, -2);
                lua_rawset(L, to);
            }
            lua_settop(L, 1);
            return false;
        }
    }
    lua_settop(L, 1);
    if (box.owner.use_count() <= 1) return false;
    env.KeepWhileShared(1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, box.cls->metatable);
    lua_setmetatable(L, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, env.sharedCache());
    lua_pushvalue(L, 1);
    lua_rawsetp(L, -2, box.ptr);
    lua_settop(L, 1);
    return true;
}

int BoxGc(lua_State* L) {
    ObjectBox* box = ToBox(L, 1);
    if (!box) return 0;
    LuaEnv& env = LuaEnv::From(L);
    if (box->cls->lifetime == Lifetime::Shared && !env.closing() && HasAnchors(L) && KeepsAnchors(L, *box, env)) {
        return 0;
    }
    box->magic = 0;
    env.Release(std::move(*box));
    box->~ObjectBox();
    return 0;
}

int BoxEq(lua_State* L) {
    const ObjectBox* a = ToBox(L, 1);
    const ObjectBox* b = ToBox(L, 2);
    if (!a || !b) {
        lua_pushboolean(L, false);
    } else if (a->cls->lifetime == Lifetime::Engine || b->cls->lifetime == Lifetime::Engine) {
        lua_pushboolean(L, a->handle && a->handle == b->handle);
    } else {
        lua_pushboolean(L, a->cls == b->cls && a->ptr == b->ptr);
    }
    return 1;
}

int BoxToString(lua_State* L) {
    const ObjectBox* box = ToBox(L, 1);
    if (!box) return luaL_error(L, "not a bound object");
    if (!box->live()) {
        lua_pushfstring(L, "%s (destroyed)", box->cls->name.c_str());
    } else {
        lua_pushfstring(L, "%s: %p", box->cls->name.c_str(), box->ptr);
    }
    return 1;
}

void CopyEntries(lua_State* L, int fromRef, int toRef) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, toRef);
    lua_rawgeti(L, LUA_REGISTRYINDEX, fromRef);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -5);
    }
    lua_pop(L, 2);
}

}  // namespace

ClassInfo& BeginClass(LuaEnv& env, std::string name, const void* key, const std::type_info& type,
                      Lifetime lifetime) {
    lua_State* L = env.state();
    (void)env.api().AddClass(name, key);
    ClassInfo& cls = env.AddClass(std::move(name), key, type, lifetime);
    cls.methods = NewTableRef(L);
    cls.getters = NewTableRef(L);
    cls.setters = NewTableRef(L);
    cls.staticGetters = NewTableRef(L);
    cls.staticSetters = NewTableRef(L);

    lua_newtable(L);
    lua_pushstring(L, cls.name.c_str());
    lua_setfield(L, -2, "__name");
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.methods);
    lua_setfield(L, -2, "__index");
    PushNewIndex(L, cls.setters, cls.name + " has no writable member", true);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, BoxEq);
    lua_setfield(L, -2, "__eq");
    lua_pushcfunction(L, BoxToString);
    lua_setfield(L, -2, "__tostring");
    if (lifetime != Lifetime::Value) {
        lua_pushcfunction(L, BoxGc);
        lua_setfield(L, -2, "__gc");
    }
    // Scripts may not replace or read a bound class's metatable.
    lua_pushboolean(L, false);
    lua_setfield(L, -2, "__metatable");
    cls.metatable = luaL_ref(L, LUA_REGISTRYINDEX);

    lua_newtable(L);
    lua_newtable(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.staticGetters);
    lua_pushcclosure(L, StaticIndex, 1);
    lua_setfield(L, -2, "__index");
    PushNewIndex(L, cls.staticSetters, "moon." + cls.name + " has no writable static member", false);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    cls.classTable = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_getglobal(L, "moon");
    lua_insert(L, -2);
    lua_setfield(L, -2, cls.name.c_str());
    lua_pop(L, 1);
    return cls;
}

void InheritFrom(LuaEnv& env, ClassInfo& cls, const void* baseKey, void* (*toBase)(void*)) {
    const ClassInfo* base = env.FindClass(baseKey);
    if (!base) {
        std::fprintf(stderr, "lua: %s is bound before its base class\n", cls.name.c_str());
        std::abort();
    }
    cls.base = base;
    cls.toBase = toBase;
    env.api().ClassOf(cls.key).baseKey = baseKey;
    lua_State* L = env.state();
    CopyEntries(L, base->methods, cls.methods);
    CopyEntries(L, base->getters, cls.getters);
    CopyEntries(L, base->setters, cls.setters);
    if (!IsEmptyTable(L, cls.getters)) IndexThroughGetters(L, cls);
}

void AddMethod(LuaEnv& env, const ClassInfo& cls, const char* name, lua_CFunction fn) {
    PushBound(env.state(), fn, cls.name + ":" + name, CallKind::Method);
    SetInTable(env.state(), cls.methods, name);
}

void AddStatic(LuaEnv& env, const ClassInfo& cls, const char* name, lua_CFunction fn) {
    PushBound(env.state(), fn, cls.name + "." + name, CallKind::Function);
    SetInTable(env.state(), cls.classTable, name);
}

void AddProperty(LuaEnv& env, const ClassInfo& cls, const char* name, lua_CFunction get, lua_CFunction set) {
    lua_State* L = env.state();
    PushBound(L, get, cls.name + "." + name, CallKind::Method);
    SetInTable(L, cls.getters, name);
    IndexThroughGetters(L, cls);
    if (set) {
        PushBound(L, set, cls.name + "." + name, CallKind::Setter);
        SetInTable(L, cls.setters, name);
    }
}

void AddStaticProperty(LuaEnv& env, const ClassInfo& cls, const char* name, lua_CFunction get, lua_CFunction set) {
    lua_State* L = env.state();
    PushBound(L, get, cls.name + "." + name, CallKind::Function);
    SetInTable(L, cls.staticGetters, name);
    if (set) {
        PushBound(L, set, cls.name + "." + name, CallKind::Setter);
        SetInTable(L, cls.staticSetters, name);
    }
}

void SetConstructor(LuaEnv& env, const ClassInfo& cls, lua_CFunction fn) {
    lua_State* L = env.state();
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.classTable);
    lua_getmetatable(L, -1);
    std::string name = cls.name + "()";
    lua_pushlstring(L, name.data(), name.size());
    lua_pushinteger(L, static_cast<lua_Integer>(CallKind::Function));
    lua_pushcfunction(L, fn);
    lua_pushcclosure(L, CallConstructor, 3);
    lua_setfield(L, -2, "__call");
    lua_pop(L, 2);
}

void AddMeta(LuaEnv& env, const ClassInfo& cls, const char* event, lua_CFunction fn) {
    lua_State* L = env.state();
    PushBound(L, fn, cls.name + "." + event, CallKind::Function);
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.metatable);
    lua_insert(L, -2);
    lua_setfield(L, -2, event);
    lua_pop(L, 1);
}

void AddMoonFunction(LuaEnv& env, const char* name, lua_CFunction fn, LuaSignature signature) {
    lua_State* L = env.state();
    lua_getglobal(L, "moon");
    PushBound(L, fn, std::string("moon.") + name, CallKind::Function);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
    env.api().AddFunction(LuaFunctionApi{name, std::move(signature)});
}

}  // namespace detail

void LuaEnum(LuaEnv& env, const char* name, std::initializer_list<std::pair<const char*, lua_Integer>> values) {
    lua_State* L = env.state();
    LuaEnumApi enumeration{name, {}};
    for (const auto& [label, value] : values) enumeration.values.emplace_back(label, value);
    env.api().AddEnum(std::move(enumeration));
    lua_getglobal(L, "moon");
    lua_createtable(L, 0, static_cast<int>(values.size()));
    for (const auto& [label, value] : values) {
        lua_pushinteger(L, value);
        lua_setfield(L, -2, label);
    }
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

}  // namespace moon
