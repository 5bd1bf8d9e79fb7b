#pragma once
// The record that passes between the game and the native platform SDK as a JSON object
// text. Its class declares typed properties (KXProperty.h); whatever keys the class
// does not declare are kept in two dictionaries, texts in one and other values (nested
// entities, lists) in the other. All dictionaries compare keys without regard to
// letter case and keep a key as first given.
//
// Reading (fromJson) never throws and never fails loudly: malformed or non-object text
// leaves the entity as it was, a value that cannot be stored is logged and skipped, and
// reading goes on with the next key. Writing (toJson) gives compact JSON without null
// values. Main thread, or one thread per entity; entities are not shared between
// threads while they change.
//
// Entities are handled through std::shared_ptr when they nest; they are not copyable
// as C++ values, a copy goes through the JSON text (the constructor from an entity).

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/KXDictionary.h"
#include "sdk/core/KXKeyAttribute.h"
#include "sdk/core/KXProperty.h"
#include "sdk/core/KXType.h"
#include "sdk/core/KXValue.h"

namespace moon {

namespace detail {
// A whole text as a number of type T; none when it does not parse.
template <class T>
[[nodiscard]] std::optional<T> KXParseNumber(std::string_view text);
// "true" or "1", any letter case.
[[nodiscard]] bool KXParseBool(std::string_view text);
[[nodiscard]] KXValueList KXParseList(KXTextView jsonArrStr, const KXType& element);

template <class T>
concept KXEntityPointer = requires {
    typename T::element_type;
}
&&std::same_as<T, std::shared_ptr<typename T::element_type>>&& std::derived_from<typename T::element_type, KXEntity>;
}  // namespace detail

class KXEntity {
public:
    KXEntity() = default;
    explicit KXEntity(KXTextView jsonStr) { fromJson(jsonStr); }
    // A copy of `other` through its JSON text; none gives an empty entity.
    explicit KXEntity(const KXEntity* other) { from(other); }
    KXEntity(const KXEntity&) = delete;
    KXEntity& operator=(const KXEntity&) = delete;
    virtual ~KXEntity() = default;

    [[nodiscard]] static const KXType& Type();
    [[nodiscard]] static const KXPropertyTable& PropertyTable();
    [[nodiscard]] virtual const KXPropertyTable& properties() const { return PropertyTable(); }

    // Fills the entity from a JSON object text (KXJsonUtil::JsonStringToKXEntity).
    virtual void fromJson(KXTextView jsonStr);
    // Compact JSON text without null values; also the entity's text form.
    [[nodiscard]] virtual std::string toJson() const;
    // The same, with the keys of `jsonOutAttrType` taking precedence for this call.
    [[nodiscard]] std::string toJson(const KXAttributeClass& jsonOutAttrType) const;
    [[nodiscard]] std::string toJsonWithNull() const { return toJson(); }
    [[nodiscard]] std::string ToString() const { return toJson(); }

    // key=value pairs joined by "&", URL-encoded (KXUrlImpl::ToUrlQuery).
    [[nodiscard]] std::string ToUrlQuery() const;
    // The url ("null" for none), then "&" when it already holds a "?", else "?", then the query.
    [[nodiscard]] std::string FillUrl(KXTextView url) const;

    // Sets the text of `key`, replacing any; a missing key is ignored.
    KXEntity& put(KXTextView key, KXTextView val);
    // Adds a value of `key`; a missing key is ignored, a key already there is logged as
    // an error and keeps its old value.
    KXEntity& putObj(KXTextView key, KXValue val);
    // The text of `key`: the text dictionary, then a property of exactly that name (a
    // non-empty key), then the first property of that name in any letter case with a
    // value, then the object dictionary; none when nothing has it.
    [[nodiscard]] KXText get(std::string_view key) const;
    template <class T>
    [[nodiscard]] T get(std::string_view key, T defaultValue) const {
        return parseValue<T>(get(key), std::move(defaultValue));
    }
    [[nodiscard]] const KXValue* getObj(std::string_view key) const;
    // fromJson(param->toJson()) when `param` is given.
    KXEntity& from(const KXEntity* param);

    [[nodiscard]] KXDictionary<KXText>& getDictionary() { return _mapStr; }
    [[nodiscard]] const KXDictionary<KXText>& getDictionary() const { return _mapStr; }
    [[nodiscard]] KXDictionary<KXValue>& getDictionaryObj() { return _mapObj; }
    [[nodiscard]] const KXDictionary<KXValue>& getDictionaryObj() const { return _mapObj; }

    // The entity class to build for property `key` when reading JSON; used when the
    // property's own type can hold it. A missing key is ignored.
    void setParseKeyType(KXTextView key, const KXType& type);
    [[nodiscard]] const KXType* getParseKeyType(std::string_view key) const;

    void setCustomAttributeJsonKeyType(const KXAttributeClass& type) { _attrJsonKeyType = &type; }
    void setCustomAttributeJsonKeyNull() { _attrJsonKeyType = nullptr; }
    [[nodiscard]] const KXAttributeClass* getCustomAttributeJsonKey() const { return _attrJsonKeyType; }
    void setCustomAttributeJsonKeyInType(const KXAttributeClass& type) { _attrJsonKeyInType = &type; }
    void setCustomAttributeJsonKeyInNull() { _attrJsonKeyInType = nullptr; }
    [[nodiscard]] const KXAttributeClass* getCustomAttributeJsonKeyIn() const { return _attrJsonKeyInType; }
    void setCustomAttributeJsonKeyOutType(const KXAttributeClass& type) { _attrJsonKeyOutType = &type; }
    void setCustomAttributeJsonKeyOutNull() { _attrJsonKeyOutType = nullptr; }
    [[nodiscard]] const KXAttributeClass* getCustomAttributeJsonKeyOut() const { return _attrJsonKeyOutType; }

    // A text as a value of T: the text itself, a parsed number (the default when it does
    // not parse), a bool ("true" or "1" in any letter case), or a new entity filled by
    // its fromJson; a missing text, and any other type, give the default.
    template <class T>
    [[nodiscard]] static T parseValue(KXTextView str, T defaultValue);
    // A JSON array text as a list; a text that is not an array gives an empty list.
    template <KXListElement T>
    [[nodiscard]] static std::vector<T> parseList(KXTextView jsonArrStr);
    // "[" + the elements' text forms joined by "," + "]", unquoted; none gives "[]".
    template <KXListElement T>
    [[nodiscard]] static std::string listToString(const KXList<T>& list) {
        return *KXValueText(KXValueOf(KXList<T>(list.value_or(std::vector<T>{}))));
    }
    template <KXListElement T>
    [[nodiscard]] static std::string listToString(const std::vector<T>& list) {
        return *KXValueText(KXValueOf(KXList<T>(list)));
    }

private:
    KXDictionary<const KXType*> _mapKeyType;
    const KXAttributeClass* _attrJsonKeyType = nullptr;
    const KXAttributeClass* _attrJsonKeyInType = nullptr;
    const KXAttributeClass* _attrJsonKeyOutType = nullptr;
    KXDictionary<KXText> _mapStr;
    KXDictionary<KXValue> _mapObj;
};

template <class T>
T KXEntity::parseValue(KXTextView str, T defaultValue) {
    if (!str) return defaultValue;
    if constexpr (std::same_as<T, std::string> || std::same_as<T, KXText>) {
        return T(std::string(*str));
    } else if constexpr (std::same_as<T, bool>) {
        return detail::KXParseBool(*str);
    } else if constexpr (std::same_as<T, std::int32_t> || std::same_as<T, std::int64_t> || std::same_as<T, float> ||
                         std::same_as<T, double>) {
        return detail::KXParseNumber<T>(*str).value_or(defaultValue);
    } else if constexpr (detail::KXEntityPointer<T>) {
        auto entity = std::make_shared<typename T::element_type>();
        entity->fromJson(str);
        return entity;
    } else {
        return defaultValue;
    }
}

template <KXListElement T>
std::vector<T> KXEntity::parseList(KXTextView jsonArrStr) {
    KXValueList parsed = detail::KXParseList(jsonArrStr, KXTypeOf<T>());
    std::vector<T> list;
    list.reserve(parsed.items.size());
    for (KXValue& item : parsed.items) {
        if (auto converted = KXValueTo<T>(std::move(item))) list.push_back(std::move(*converted));
    }
    return list;
}

}  // namespace moon
