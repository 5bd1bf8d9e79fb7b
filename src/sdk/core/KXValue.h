#pragma once
// A value of any kind the entity mapping supports, for the places where the type is
// only known at run time: the entries of an entity's object dictionary (nested
// entities, lists), and a property's value on its way between JSON and the member
// that holds it. The empty alternative is "none". Lists carry their element type, so
// a list of doubles and a list of integers stay apart when written back.
//
// KXValueOf / KXValueTo convert between a C++ member type and a value; a value of the
// wrong kind does not convert. Plain values; not thread-safe.

#include <concepts>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "sdk/core/KXType.h"

namespace moon {

class KXEntity;
class KXParam;

// A text that may be none (a C# string that may be null).
using KXText = std::optional<std::string>;
using KXTextView = std::optional<std::string_view>;
// A list property that may be none.
template <class T>
using KXList = std::optional<std::vector<T>>;
using KXEntityPtr = std::shared_ptr<KXEntity>;

struct KXEnumValue {
    std::int64_t value = 0;
    const KXType* type = nullptr;
};

struct KXValue;

struct KXValueList {
    const KXType* element = nullptr;
    std::vector<KXValue> items;
};

using KXValueVariant = std::variant<std::monostate, std::string, std::int32_t, std::int64_t, float, double, bool,
                                    KXEnumValue, KXEntityPtr, KXValueList>;

struct KXValue : KXValueVariant {
    using KXValueVariant::KXValueVariant;
    KXValue() = default;

    [[nodiscard]] bool isNone() const;
};

// The text form of a value: texts as they are, integers in decimal, floating-point
// numbers in their shortest round-trip form, bools "True" / "False", enumeration
// members by name, entities as their toJson(), lists as listToString; none gives none.
[[nodiscard]] KXText KXValueText(const KXValue& value);

// ---- C++ member types and their descriptors ---------------------------------------

template <class T>
struct KXTypeTraits;

template <class T>
[[nodiscard]] const KXType& KXTypeOf() {
    return KXTypeTraits<T>::Type();
}
template <class T>
[[nodiscard]] KXValue KXValueOf(const T& member) {
    return KXTypeTraits<T>::ToValue(member);
}
// The member value a KXValue holds; none when the value is of another kind.
template <class T>
[[nodiscard]] std::optional<T> KXValueTo(KXValue value) {
    return KXTypeTraits<T>::FromValue(std::move(value));
}

namespace detail {
template <class T, KXKind K>
struct KXPlainTraits {
    static const KXType& Type() {
        static const KXType type{.kind = K, .name = NAME()};
        return type;
    }
    static constexpr std::string_view NAME() {
        if constexpr (K == KXKind::Int32)
            return "Int32";
        else if constexpr (K == KXKind::Int64)
            return "Int64";
        else if constexpr (K == KXKind::Single)
            return "Single";
        else if constexpr (K == KXKind::Double)
            return "Double";
        else
            return "Boolean";
    }
    static KXValue ToValue(const T& member) { return KXValue(std::in_place_type<T>, member); }
    static std::optional<T> FromValue(KXValue value) {
        if (auto* held = std::get_if<T>(&value)) return *held;
        return std::nullopt;
    }
};
}  // namespace detail

template <>
struct KXTypeTraits<std::int32_t> : detail::KXPlainTraits<std::int32_t, KXKind::Int32> {};
template <>
struct KXTypeTraits<std::int64_t> : detail::KXPlainTraits<std::int64_t, KXKind::Int64> {};
template <>
struct KXTypeTraits<float> : detail::KXPlainTraits<float, KXKind::Single> {};
template <>
struct KXTypeTraits<double> : detail::KXPlainTraits<double, KXKind::Double> {};
template <>
struct KXTypeTraits<bool> : detail::KXPlainTraits<bool, KXKind::Bool> {};

// A text property (may be none) and a list's text element (never none) share one type.
template <>
struct KXTypeTraits<std::string> {
    static const KXType& Type();
    static KXValue ToValue(const std::string& member) { return KXValue(std::in_place_type<std::string>, member); }
    static std::optional<std::string> FromValue(KXValue value) {
        if (auto* held = std::get_if<std::string>(&value)) return std::move(*held);
        return std::nullopt;
    }
};
template <>
struct KXTypeTraits<KXText> {
    static const KXType& Type() { return KXTypeOf<std::string>(); }
    static KXValue ToValue(const KXText& member) { return member ? KXValueOf(*member) : KXValue(); }
    static std::optional<KXText> FromValue(KXValue value) {
        if (value.isNone()) return KXText();
        if (auto text = KXValueTo<std::string>(std::move(value))) return KXText(std::move(*text));
        return std::nullopt;
    }
};

template <KXEnumeration E>
struct KXTypeTraits<E> {
    static const KXType& Type() {
        static const KXType type{.kind = KXKind::Enum, .name = "Enum", .members = KXEnumMembers(E{})};
        return type;
    }
    static KXValue ToValue(const E& member) { return KXEnumValue{static_cast<std::int64_t>(member), &Type()}; }
    static std::optional<E> FromValue(KXValue value) {
        if (auto* held = std::get_if<KXEnumValue>(&value)) return static_cast<E>(held->value);
        return std::nullopt;
    }
};

template <class E>
requires std::derived_from<E, KXEntity>
struct KXTypeTraits<std::shared_ptr<E>> {
    static const KXType& Type() { return E::Type(); }
    static KXValue ToValue(const std::shared_ptr<E>& member) {
        return member ? KXValue(KXEntityPtr(member)) : KXValue();
    }
    static std::optional<std::shared_ptr<E>> FromValue(KXValue value) {
        if (value.isNone()) return std::shared_ptr<E>();
        auto* held = std::get_if<KXEntityPtr>(&value);
        if (!held) return std::nullopt;
        auto typed = std::dynamic_pointer_cast<E>(*held);
        if (!typed) return std::nullopt;
        return typed;
    }
};

namespace detail {
template <class T>
inline constexpr bool KX_IS_OPTIONAL = false;
template <class T>
inline constexpr bool KX_IS_OPTIONAL<std::optional<T>> = true;
}  // namespace detail

// The element type of a list: a text, a number, a bool, an enumeration member or a
// shared entity; never a list, and never none (a list holds no null elements).
template <class T>
concept KXListElement = requires {
    KXTypeTraits<T>::Type();
}
&&!detail::KX_IS_OPTIONAL<T>;

template <KXListElement T>
struct KXTypeTraits<KXList<T>> {
    static const KXType& Type() {
        static const KXType type{.kind = KXKind::List, .name = "List", .element = &KXTypeOf<T>()};
        return type;
    }
    static KXValue ToValue(const KXList<T>& member) {
        if (!member) return KXValue();
        KXValueList list{&KXTypeOf<T>(), {}};
        list.items.reserve(member->size());
        for (const T& item : *member) list.items.push_back(KXValueOf(item));
        return list;
    }
    static std::optional<KXList<T>> FromValue(KXValue value) {
        if (value.isNone()) return KXList<T>();
        auto* held = std::get_if<KXValueList>(&value);
        if (!held) return std::nullopt;
        std::vector<T> items;
        items.reserve(held->items.size());
        for (KXValue& item : held->items) {
            auto converted = KXValueTo<T>(std::move(item));
            if (!converted) return std::nullopt;
            items.push_back(std::move(*converted));
        }
        return KXList<T>(std::move(items));
    }
};

}  // namespace moon
