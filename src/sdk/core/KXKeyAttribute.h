#pragma once
// The key attributes a property may carry to change the JSON key it is read and
// written under, or to keep it out of the JSON text. An attribute class is a named
// descriptor with a base; a property carries attribute instances, each of a class and,
// for the keyed classes, a `Key` that may list several keys separated by "|". An
// entity may name one further keyed class of its own for input, output or both
// (KXEntity::setCustomAttributeJsonKey…), and toJson may be given one for a single
// call; such classes derive from BaseKeyAttribute like the built-in ones.
//
// The classes are constants for the life of the process; compare them by address.

#include <string>
#include <string_view>
#include <vector>

namespace moon {

struct KXAttributeClass {
    std::string_view name;
    const KXAttributeClass* base = nullptr;

    // This class or one derived from it is `other`.
    [[nodiscard]] bool IsA(const KXAttributeClass& other) const {
        for (const KXAttributeClass* c = this; c; c = c->base) {
            if (c == &other) return true;
        }
        return false;
    }
};

inline constexpr KXAttributeClass BaseKeyAttribute{"BaseKeyAttribute"};
inline constexpr KXAttributeClass BaseKeyIgnoreAttribute{"BaseKeyIgnoreAttribute"};
// Read under every listed key, written under the first.
inline constexpr KXAttributeClass JsonKeyAttribute{"JsonKeyAttribute", &BaseKeyAttribute};
// Read under every listed key.
inline constexpr KXAttributeClass JsonKeyInAttribute{"JsonKeyInAttribute", &BaseKeyAttribute};
// Written under every listed key.
inline constexpr KXAttributeClass JsonKeyOutAttribute{"JsonKeyOutAttribute", &BaseKeyAttribute};
inline constexpr KXAttributeClass JsonKeyIgnoreAttribute{"JsonKeyIgnoreAttribute", &BaseKeyIgnoreAttribute};
inline constexpr KXAttributeClass JsonKeyInIgnoreAttribute{"JsonKeyInIgnoreAttribute", &BaseKeyIgnoreAttribute};
inline constexpr KXAttributeClass JsonKeyOutIgnoreAttribute{"JsonKeyOutIgnoreAttribute", &BaseKeyIgnoreAttribute};

struct KXAttribute {
    const KXAttributeClass* type = nullptr;
    std::string Key;  // empty for the ignore classes

    // The keys `Key` lists, in order, empty ones left out.
    [[nodiscard]] std::vector<std::string_view> Keys() const;
};

}  // namespace moon
