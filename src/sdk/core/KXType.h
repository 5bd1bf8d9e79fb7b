#pragma once
// What the entity mapping knows about a property's C++ type: its kind (text, the four
// number types, bool, enumeration, an entity class, a list of one of these), the name
// the mapping logs it under, and per kind what it needs to build or check a value (an
// entity class's factory and base, an enumeration's members, a list's element type).
// Descriptors are made once per type and never change, so they are shared freely and
// compared by address. Safe from any thread.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace moon {

class KXEntity;

enum class KXKind { Text, Int32, Int64, Single, Double, Bool, Enum, Entity, List };

struct KXEnumMember {
    std::string_view name;
    std::int64_t value;
};

struct KXType {
    KXKind kind;
    std::string_view name;
    // List: the element type.
    const KXType* element = nullptr;
    // Entity: the base class's type (none for KXEntity) and a factory of empty instances.
    const KXType* base = nullptr;
    std::shared_ptr<KXEntity> (*create)() = nullptr;
    // Enum: the members, in declaration order.
    std::span<const KXEnumMember> members = {};

    // Whether a property of this type can hold an instance of `other`: the same entity
    // class or one derived from it.
    [[nodiscard]] bool Holds(const KXType& other) const {
        if (kind != KXKind::Entity || other.kind != KXKind::Entity) return false;
        for (const KXType* t = &other; t; t = t->base) {
            if (t == this) return true;
        }
        return false;
    }
};

// An enumeration takes part in the mapping when a KXEnumMembers(E) overload, found
// beside the enumeration, lists its members:
//
//   enum class Mood { Calm = 0, Angry = 3 };
//   inline std::span<const KXEnumMember> KXEnumMembers(Mood) { static const KXEnumMember m[] = ...; return m; }
template <class E>
concept KXEnumeration = std::is_enum_v<E> && requires(E e) {
    { KXEnumMembers(e) } -> std::convertible_to<std::span<const KXEnumMember>>;
};

}  // namespace moon
