#pragma once
// The typed properties of an entity class and the macro that declares them. Each class
// publishes one table: its own properties in declaration order, then its base's, and
// so on up to KXEntity. A property is a name (its JSON key), a type descriptor, the key
// attributes it carries, and access to the member that holds it through KXValue.
//
// A class lists its properties once, as an X-macro of (type, name) pairs, and
// MOON_KX_ENTITY turns the list into the members, the constructors every entity class
// has (empty, from JSON text, from another entity), its type descriptor and its table:
//
//   class KXUser : public KXParam {
//   public:
//   #define MOON_KX_USER_PROPERTIES(PROPERTY) PROPERTY(KXText, uid) PROPERTY(KXText, name)
//       MOON_KX_ENTITY(KXUser, KXParam, MOON_KX_USER_PROPERTIES)
//   };
//
// A class whose properties carry key attributes declares its fields itself and builds
// its table with MOON_KX_ENTITY_CLASS and KXProperty::Of(...).With(attribute, key).
// Tables are built once, on first use, and read-only afterwards.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/core/KXKeyAttribute.h"
#include "sdk/core/KXType.h"
#include "sdk/core/KXValue.h"

namespace moon {

struct KXProperty {
    std::string_view name;
    const KXType* type = nullptr;
    std::vector<KXAttribute> attributes;
    std::function<KXValue(const KXEntity&)> get;
    // False when the value is not of the property's kind; the member is then unchanged.
    std::function<bool(KXEntity&, KXValue)> set;

    template <class C, class T>
    static KXProperty Of(std::string_view name, T C::*member) {
        return KXProperty{name,
                          &KXTypeOf<T>(),
                          {},
                          [member](const KXEntity& entity) { return KXValueOf(static_cast<const C&>(entity).*member); },
                          [member](KXEntity& entity, KXValue value) {
                              auto converted = KXValueTo<T>(std::move(value));
                              if (!converted) return false;
                              static_cast<C&>(entity).*member = std::move(*converted);
                              return true;
                          }};
    }

    // The property with one more attribute (a key list for the keyed classes).
    [[nodiscard]] KXProperty With(const KXAttributeClass& attributeClass, std::string key = {}) && {
        attributes.push_back({&attributeClass, std::move(key)});
        return std::move(*this);
    }

    // The first attribute of `attributeClass` or a class derived from it; none without.
    [[nodiscard]] const KXAttribute* Attribute(const KXAttributeClass* attributeClass) const;
};

using KXPropertyTable = std::vector<KXProperty>;

// A class's table: its own properties, then its base's.
[[nodiscard]] KXPropertyTable KXPropertiesOf(KXPropertyTable own, const KXPropertyTable& base);

}  // namespace moon

#define MOON_KX_FIELD(type, name) type name{};
#define MOON_KX_PROPERTY(type, name) ::moon::KXProperty::Of(#name, &Self::name),

// The constructors, type descriptor and property table of an entity class; the
// variadic part lists the class's own properties as KXProperty values.
#define MOON_KX_ENTITY_CLASS(Class, Base, ...)                                                                         \
public:                                                                                                                \
    using Self = Class;                                                                                                \
    Class() = default;                                                                                                 \
    explicit Class(::moon::KXTextView jsonStr) { fromJson(jsonStr); }                                                  \
    explicit Class(const ::moon::KXEntity* other) { from(other); }                                                     \
    static const ::moon::KXType& Type() {                                                                              \
        static const ::moon::KXType type{.kind = ::moon::KXKind::Entity,                                               \
                                         .name = #Class,                                                               \
                                         .base = &Base::Type(),                                                        \
                                         .create = []() -> ::moon::KXEntityPtr { return std::make_shared<Class>(); }}; \
        return type;                                                                                                   \
    }                                                                                                                  \
    static const ::moon::KXPropertyTable& PropertyTable() {                                                            \
        static const ::moon::KXPropertyTable table =                                                                   \
            ::moon::KXPropertiesOf(::moon::KXPropertyTable{__VA_ARGS__}, Base::PropertyTable());                       \
        return table;                                                                                                  \
    }                                                                                                                  \
    const ::moon::KXPropertyTable& properties() const override { return PropertyTable(); }

// The fields PROPERTIES lists, then MOON_KX_ENTITY_CLASS over them.
#define MOON_KX_ENTITY(Class, Base, PROPERTIES) \
public:                                         \
    PROPERTIES(MOON_KX_FIELD)                   \
    MOON_KX_ENTITY_CLASS(Class, Base, PROPERTIES(MOON_KX_PROPERTY))
