/*
 * Decides when a run-time value counts as none and gives its text form. KXValueText dispatches on
 * the alternative held and calls itself for list items, so nested entities and enumeration members
 * get the same treatment inside a list as on their own.
 */
#include "sdk/core/KXValue.h"

#include "common/FormatText.h"
#include "sdk/core/JSONObjectAll.h"
#include "sdk/core/KXEntity.h"

namespace moon {

bool KXValue::isNone() const {
    if (std::holds_alternative<std::monostate>(*this)) return true;
    // A null entity pointer counts as none too, whereas an empty text or an empty list is a value.
    if (auto* entity = std::get_if<KXEntityPtr>(this)) return !*entity;
    return false;
}

// Text members, optional or not, share this one static, as types are compared by address.
const KXType& KXTypeTraits<std::string>::Type() {
    static const KXType type{.kind = KXKind::Text, .name = "String"};
    return type;
}

KXText KXValueText(const KXValue& value) {
    return std::visit(
        [](const auto& held) -> KXText {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::same_as<T, std::monostate>) {
                return std::nullopt;
            } else if constexpr (std::same_as<T, std::string>) {
                return held;
            } else if constexpr (std::same_as<T, KXEnumValue>) {
                if (held.type) {
                    for (const KXEnumMember& member : held.type->members) {
                        // The first member with this number wins; a number without a member, or a
                        // value without a type, falls through to decimal text.
                        if (member.value == held.value) return std::string(member.name);
                    }
                }
                return ToText(held.value);
            } else if constexpr (std::same_as<T, KXEntityPtr>) {
                return held ? KXText(held->toJson()) : std::nullopt;
            } else if constexpr (std::same_as<T, KXValueList>) {
                std::vector<JSONObjectAll> elements;
                elements.reserve(held.items.size());
                for (const KXValue& item : held.items) {
                    // Items without a text are dropped, so a list of "a", none and "b" is written
                    // with two elements.
                    if (KXText text = KXValueText(item)) elements.emplace_back(std::move(*text));
                }
                return JSONObjectAll::ArrayText(elements);
            } else {
                return ToText(held);
            }
        },
        static_cast<const KXValueVariant&>(value));
}

}  // namespace moon
