#pragma once
// What a script holds when it holds a host object: one full userdata per object,
// laid out as an ObjectBox followed, for value types, by the value itself. An engine
// object is pushed as the same userdata for as long as that userdata lives, so scripts
// can compare objects and use them as table keys. Internal to src/lua.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Object.h"

struct lua_State;

namespace moon::detail {

// How a bound class's instances live, which decides what its boxes keep.
enum class Lifetime {
    Engine,  // owned by its scene; the box observes it through a Handle
    Shared,  // owned jointly by the boxes and C++ through a shared_ptr
    Value,   // copied into the box: trivially copyable and destructible types
    Static,  // lives until the process ends (singleton instances); the box points at it
};

// One bound class of one VM. Bases are bound before the classes derived from them.
struct ClassInfo {
    std::string name;
    const void* key = nullptr;             // TypeKey<T>: identifies the C++ type
    const ClassInfo* base = nullptr;
    void* (*toBase)(void*) = nullptr;      // a pointer to this type as a pointer to base's type
    Lifetime lifetime = Lifetime::Static;
    int metatable = 0;                     // registry references
    int methods = 0;                       // name -> C function taking self first
    int getters = 0;                       // name -> C function (self) -> value
    int setters = 0;                       // name -> C function (self, value)
    int staticSetters = 0;                 // on the class table: name -> C function (value)
    int staticGetters = 0;                 // on the class table: name -> C function () -> value
    int classTable = 0;                    // moon.<name>
};

template <class T>
inline constexpr char TypeKey = 0;

struct ObjectBox {
    static constexpr std::uint64_t MAGIC = 0x6d6f6f6e626f7831ULL;  // "moonbox1"

    std::uint64_t magic = MAGIC;
    const ClassInfo* cls = nullptr;  // the most derived bound class the object is known as
    void* ptr = nullptr;             // the object, as a pointer to cls's type
    Handle<Object> handle;           // Engine: answers nullptr once the object is destroyed
    std::shared_ptr<void> owner;     // Shared: keeps the object alive

    // The object, or nullptr when the engine has destroyed it.
    [[nodiscard]] void* live() const {
        if (cls->lifetime == Lifetime::Engine && !handle) return nullptr;
        return ptr;
    }
};

// The box at `index`, or nullptr when the value there is not one of ours.
[[nodiscard]] ObjectBox* ToBox(lua_State* L, int index);

// The object in `box` as a pointer to the class `key`, or nullptr when the box's class
// is neither that class nor derived from it. Does not test liveness.
[[nodiscard]] void* Upcast(const ObjectBox& box, const void* key);

}  // namespace moon::detail
