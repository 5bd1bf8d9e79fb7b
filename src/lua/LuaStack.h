#pragma once
// How C++ values cross into and out of Lua, one LuaStack<T> per type:
//   Push(L, value)  puts the value on the stack;
//   Is(L, index)    tells whether the value there is a T (overload choice; strict);
//   Get(L, index)   takes a T out, raising the Lua argument error of the bound call
//                   ("bad argument #2 to 'Transform:SetParent' (Transform expected, got
//                   number)") when it is not one.
// Numbers and booleans are Lua numbers and booleans, enumerations integers, strings and
// byte arrays Lua strings, vectors 1-based tables, maps tables, optionals nil when
// empty, tuples several results. A pointer or reference to a bound class is the
// object's userdata (nil for nullptr); a bound class by value is a copy in a new
// userdata; a shared_ptr shares ownership with the userdata.

#include <lua.hpp>

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Object.h"
#include "lua/detail/ObjectBox.h"

namespace moon {

template <class T, class = void>
struct LuaStack;

namespace detail {

// Argument errors name the bound operation (upvalue 1 of every bound function) and the
// argument's position as the script wrote it (self not counted for methods).
[[noreturn]] void ArgError(lua_State* L, int index, std::string_view expected);
[[noreturn]] void ClassArgError(lua_State* L, int index, const void* key);
[[noreturn]] void DestroyedError(lua_State* L, int index, const ObjectBox& box);
// An integer the parameter's type cannot hold: "integer 4294967296 out of range
// -2147483648..2147483647".
[[noreturn]] void RangeError(lua_State* L, int index, lua_Integer value, std::string_view range);
// What a value is, for messages: the bound class of a userdata, else the Lua type.
[[nodiscard]] std::string TypeNameAt(lua_State* L, int index);

// Engine objects and static objects by pointer; Engine ones keep their identity.
// `mostDerived` is the object as its dynamic type, used when that type is bound.
// While the VM closes, both push nil: a box made then would never be finalized, and
// what it holds would never be let go.
void PushPointer(lua_State* L, const void* key, void* ptr, void* mostDerived, Object* engineObject,
                 const std::type_info* dynamicType);
// A shared object: the box shares ownership; an engine object also keeps its handle, so
// it reads as destroyed once the engine (or its bundle) has destroyed it.
void PushShared(lua_State* L, const void* key, std::shared_ptr<void> owner, void* ptr, void* mostDerived,
                Object* engineObject, const std::type_info* dynamicType);
// A new value box of the class `key` with `size` bytes of storage; answers the storage.
[[nodiscard]] void* NewValueBox(lua_State* L, const void* key, std::size_t size);
// The live object at `index` as the class `key`: nullptr for nil when `allowNil`,
// otherwise an argument error for anything else and for a destroyed object.
// CheckObject answers inline for what nearly every bound call meets, a live object of
// exactly that class; anything else (a derived class, nil, a wrong or destroyed
// value) goes through CheckObjectSlow, which makes every answer and every error.
[[nodiscard]] void* CheckObjectSlow(lua_State* L, int index, const void* key, bool allowNil);
[[nodiscard]] inline void* CheckObject(lua_State* L, int index, const void* key, bool allowNil) {
    void* memory = lua_touserdata(L, index);
    if (memory && lua_rawlen(L, index) >= sizeof(ObjectBox)) {
        auto* box = static_cast<ObjectBox*>(memory);
        if (box->magic == ObjectBox::MAGIC && box->cls->key == key && box->live()) return box->ptr;
    }
    return CheckObjectSlow(L, index, key, allowNil);
}
[[nodiscard]] bool IsObject(lua_State* L, int index, const void* key);
// Whether the table the registry holds at `tableRef` has no entries; leaves the stack.
[[nodiscard]] bool IsEmptyTable(lua_State* L, int tableRef);
// Whether two owners share one object's ownership.
[[nodiscard]] bool SameOwner(const std::shared_ptr<void>& a, const std::shared_ptr<void>& b);
// Where a value taken at `index` by the running bound call is anchored: 1, self, when
// the call is a method or setter of a shared-owned object; 0 (the registry) otherwise.
[[nodiscard]] int AnchorOwner(lua_State* L, int index);
[[nodiscard]] std::shared_ptr<void> CheckShared(lua_State* L, int index, const void* key, void*& ptr);

// Class types that cross as Lua values of their own rather than as bound objects;
// headers that add such a type (LuaRef, LuaFunction) specialise it.
template <class T>
struct CrossesAsLuaValue : std::false_type {};
template <class C, class Tr, class A>
struct CrossesAsLuaValue<std::basic_string<C, Tr, A>> : std::true_type {};
template <class C, class Tr>
struct CrossesAsLuaValue<std::basic_string_view<C, Tr>> : std::true_type {};
template <class T, class A>
struct CrossesAsLuaValue<std::vector<T, A>> : std::true_type {};
template <class T, std::size_t N>
struct CrossesAsLuaValue<std::span<T, N>> : std::true_type {};
template <class T, std::size_t N>
struct CrossesAsLuaValue<std::array<T, N>> : std::true_type {};
template <class T>
struct CrossesAsLuaValue<std::optional<T>> : std::true_type {};
template <class K, class V, class C, class A>
struct CrossesAsLuaValue<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct CrossesAsLuaValue<std::unordered_map<K, V, H, E, A>> : std::true_type {};
template <class... T>
struct CrossesAsLuaValue<std::tuple<T...>> : std::true_type {};
template <class T>
struct CrossesAsLuaValue<std::shared_ptr<T>> : std::true_type {};

template <class T>
inline constexpr bool IsBoundClass = std::is_class_v<T> && !CrossesAsLuaValue<std::remove_cv_t<T>>::value;

}  // namespace detail

template <>
struct LuaStack<bool> {
    static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
    static bool Get(lua_State* L, int i) {
        if (!Is(L, i)) detail::ArgError(L, i, "boolean");
        return lua_toboolean(L, i);
    }
};

template <class T>
struct LuaStack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
    static bool Is(lua_State* L, int i) {
        if (lua_type(L, i) != LUA_TNUMBER) return false;
        // A float counts only when it has an integer value T can hold, exactly as Get takes it.
        int isInteger = 0;
        lua_Integer v = lua_tointegerx(L, i, &isInteger);
        return isInteger != 0 && Holds(v);
    }
    // As Lua's own functions take integers: a number with an integer value, or a text
    // that reads as one. Overload choice (Is) takes numbers only. A value T cannot hold
    // is an error, never wrapped around.
    static T Get(lua_State* L, int i) {
        int isInteger = 0;
        lua_Integer v = lua_tointegerx(L, i, &isInteger);
        if (!isInteger) detail::ArgError(L, i, lua_type(L, i) == LUA_TNUMBER ? "integer" : "number");
        if (!Holds(v)) detail::RangeError(L, i, v, Range());
        return static_cast<T>(v);
    }

private:
    static bool Holds(lua_Integer v) { return std::in_range<T>(v); }
    static std::string Range() {
        return std::to_string(std::numeric_limits<T>::min()) + ".." + std::to_string(std::numeric_limits<T>::max());
    }
};

template <class T>
struct LuaStack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static T Get(lua_State* L, int i) {
        int isNumber = 0;
        lua_Number v = lua_tonumberx(L, i, &isNumber);
        if (!isNumber) detail::ArgError(L, i, "number");
        return static_cast<T>(v);
    }
};

template <class T>
struct LuaStack<T, std::enable_if_t<std::is_enum_v<T>>> {
    using Underlying = std::underlying_type_t<T>;
    static void Push(lua_State* L, T v) { LuaStack<Underlying>::Push(L, static_cast<Underlying>(v)); }
    static bool Is(lua_State* L, int i) { return LuaStack<Underlying>::Is(L, i); }
    static T Get(lua_State* L, int i) { return static_cast<T>(LuaStack<Underlying>::Get(L, i)); }
};

// Texts: a number is taken as its text, as Lua's own string functions do.
template <>
struct LuaStack<std::string_view> {
    static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::string_view Get(lua_State* L, int i) {
        int type = lua_type(L, i);
        if (type != LUA_TSTRING && type != LUA_TNUMBER) detail::ArgError(L, i, "string");
        std::size_t size = 0;
        const char* text = lua_tolstring(L, i, &size);
        return {text, size};
    }
};

template <>
struct LuaStack<std::string> {
    static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
    static bool Is(lua_State* L, int i) { return LuaStack<std::string_view>::Is(L, i); }
    static std::string Get(lua_State* L, int i) { return std::string(LuaStack<std::string_view>::Get(L, i)); }
};

template <>
struct LuaStack<const char*> {
    static void Push(lua_State* L, const char* v) { v ? (void)lua_pushstring(L, v) : lua_pushnil(L); }
    static bool Is(lua_State* L, int i) { return LuaStack<std::string_view>::Is(L, i); }
    static const char* Get(lua_State* L, int i) { return LuaStack<std::string_view>::Get(L, i).data(); }
};

// Byte arrays are Lua strings both ways.
template <>
struct LuaStack<std::vector<std::uint8_t>> {
    static void Push(lua_State* L, const std::vector<std::uint8_t>& v) {
        lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::vector<std::uint8_t> Get(lua_State* L, int i) {
        std::string_view text = LuaStack<std::string_view>::Get(L, i);
        return {text.begin(), text.end()};
    }
};

template <>
struct LuaStack<std::span<const std::uint8_t>> {
    static void Push(lua_State* L, std::span<const std::uint8_t> v) {
        lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::span<const std::uint8_t> Get(lua_State* L, int i) {
        std::string_view text = LuaStack<std::string_view>::Get(L, i);
        return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    }
};

template <class T>
struct LuaStack<std::optional<T>> {
    static void Push(lua_State* L, const std::optional<T>& v) { v ? LuaStack<T>::Push(L, *v) : lua_pushnil(L); }
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || LuaStack<T>::Is(L, i); }
    static std::optional<T> Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return std::nullopt;
        return LuaStack<T>::Get(L, i);
    }
};

// Fixed-size lists: 1-based sequences of exactly N entries ({x, y} for a pair).
template <class T, std::size_t N>
struct LuaStack<std::array<T, N>> {
    static void Push(lua_State* L, const std::array<T, N>& v) {
        lua_createtable(L, static_cast<int>(N), 0);
        for (std::size_t k = 0; k < N; ++k) {
            LuaStack<T>::Push(L, v[k]);
            lua_rawseti(L, -2, static_cast<lua_Integer>(k + 1));
        }
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
    static std::array<T, N> Get(lua_State* L, int i) {
        if (!Is(L, i)) detail::ArgError(L, i, "table");
        i = lua_absindex(L, i);
        std::array<T, N> list{};
        for (std::size_t k = 0; k < N; ++k) {
            lua_rawgeti(L, i, static_cast<lua_Integer>(k + 1));
            list[k] = LuaStack<T>::Get(L, lua_gettop(L));
            lua_pop(L, 1);
        }
        return list;
    }
};

// Lists: 1-based sequences, read up to the first nil (#t of a table with holes can be
// any border, 2^40 with a handful of entries, so it only bounds the reading).
template <class T, class A>
struct LuaStack<std::vector<T, A>, std::enable_if_t<!std::is_same_v<T, std::uint8_t>>> {
    static void Push(lua_State* L, const std::vector<T, A>& v) {
        lua_createtable(L, static_cast<int>(v.size()), 0);
        for (std::size_t k = 0; k < v.size(); ++k) {
            LuaStack<T>::Push(L, v[k]);
            lua_rawseti(L, -2, static_cast<lua_Integer>(k + 1));
        }
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
    static std::vector<T, A> Get(lua_State* L, int i) {
        if (!Is(L, i)) detail::ArgError(L, i, "table");
        i = lua_absindex(L, i);
        std::vector<T, A> list;
        lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, i));
        for (lua_Integer k = 1; k <= n; ++k) {
            if (lua_rawgeti(L, i, k) == LUA_TNIL) {
                lua_pop(L, 1);
                break;
            }
            list.push_back(LuaStack<T>::Get(L, lua_gettop(L)));
            lua_pop(L, 1);
        }
        return list;
    }
};

template <class Map>
struct LuaMapStack {
    using K = typename Map::key_type;
    using V = typename Map::mapped_type;
    static void Push(lua_State* L, const Map& m) {
        lua_createtable(L, 0, static_cast<int>(m.size()));
        for (const auto& [k, v] : m) {
            LuaStack<K>::Push(L, k);
            LuaStack<V>::Push(L, v);
            lua_rawset(L, -3);
        }
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
    static Map Get(lua_State* L, int i) {
        if (!Is(L, i)) detail::ArgError(L, i, "table");
        i = lua_absindex(L, i);
        Map m;
        lua_pushnil(L);
        while (lua_next(L, i) != 0) {
            int top = lua_gettop(L);
            // Keys are read from a copy: converting a number key to text in place would
            // confuse lua_next.
            lua_pushvalue(L, top - 1);
            m.emplace(LuaStack<K>::Get(L, top + 1), LuaStack<V>::Get(L, top));
            lua_pop(L, 2);
        }
        return m;
    }
};
template <class K, class V, class C, class A>
struct LuaStack<std::map<K, V, C, A>> : LuaMapStack<std::map<K, V, C, A>> {};
template <class K, class V, class H, class E, class A>
struct LuaStack<std::unordered_map<K, V, H, E, A>> : LuaMapStack<std::unordered_map<K, V, H, E, A>> {};

// Several results: output parameters come back after the normal result.
template <class... T>
struct LuaStack<std::tuple<T...>> {
    static constexpr int COUNT = sizeof...(T);
    static void Push(lua_State* L, const std::tuple<T...>& v) {
        std::apply([L](const auto&... each) { (LuaStack<std::remove_cvref_t<decltype(each)>>::Push(L, each), ...); }, v);
    }
};

// Bound classes by pointer: engine objects and static (process-lifetime) objects.
template <class T>
struct LuaStack<T*, std::enable_if_t<detail::IsBoundClass<T>>> {
    using Bare = std::remove_const_t<T>;
    static void Push(lua_State* L, T* v) {
        if (!v) {
            lua_pushnil(L);
            return;
        }
        Bare* object = const_cast<Bare*>(v);
        if constexpr (std::is_base_of_v<Object, Bare>) {
            detail::PushPointer(L, &detail::TypeKey<Bare>, object, dynamic_cast<void*>(object), object,
                                &typeid(*object));
        } else if constexpr (std::is_polymorphic_v<Bare>) {
            detail::PushPointer(L, &detail::TypeKey<Bare>, object, dynamic_cast<void*>(object), nullptr,
                                &typeid(*object));
        } else {
            detail::PushPointer(L, &detail::TypeKey<Bare>, object, object, nullptr, nullptr);
        }
    }
    static bool Is(lua_State* L, int i) { return lua_isnil(L, i) || detail::IsObject(L, i, &detail::TypeKey<Bare>); }
    static T* Get(lua_State* L, int i) {
        return static_cast<Bare*>(detail::CheckObject(L, i, &detail::TypeKey<Bare>, true));
    }
};

// Bound classes by value: a copy each way. Engine objects never travel by value.
template <class T>
struct LuaStack<T, std::enable_if_t<detail::IsBoundClass<T> && !std::is_base_of_v<Object, T>>> {
    static void Push(lua_State* L, const T& v) {
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                      "bind this class with shared ownership; value boxes hold plain data");
        new (detail::NewValueBox(L, &detail::TypeKey<T>, sizeof(T))) T(v);
    }
    static bool Is(lua_State* L, int i) { return detail::IsObject(L, i, &detail::TypeKey<T>); }
    static T Get(lua_State* L, int i) { return *static_cast<T*>(detail::CheckObject(L, i, &detail::TypeKey<T>, false)); }
};

template <class T>
struct LuaStack<std::shared_ptr<T>> {
    static void Push(lua_State* L, const std::shared_ptr<T>& v) {
        if (!v) {
            lua_pushnil(L);
            return;
        }
        using Bare = std::remove_const_t<T>;
        Bare* object = const_cast<Bare*>(v.get());
        if constexpr (std::is_polymorphic_v<Bare>) {
            Object* engineObject = nullptr;
            if constexpr (std::is_base_of_v<Object, Bare>) engineObject = object;
            detail::PushShared(L, &detail::TypeKey<Bare>, std::const_pointer_cast<Bare>(v), object,
                               dynamic_cast<void*>(object), engineObject, &typeid(*object));
        } else {
            detail::PushShared(L, &detail::TypeKey<Bare>, std::const_pointer_cast<Bare>(v), object, object, nullptr,
                               nullptr);
        }
    }
    static bool Is(lua_State* L, int i) { return lua_isnil(L, i) || detail::IsObject(L, i, &detail::TypeKey<T>); }
    static std::shared_ptr<T> Get(lua_State* L, int i) {
        if (lua_isnil(L, i)) return nullptr;
        void* ptr = nullptr;
        std::shared_ptr<void> owner = detail::CheckShared(L, i, &detail::TypeKey<std::remove_const_t<T>>, ptr);
        return std::shared_ptr<T>(owner, static_cast<T*>(ptr));
    }
};

}  // namespace moon
