#pragma once
// The mapping between entities and nlohmann-json nodes, which KXJsonUtil and KXEntity
// are built on. Ordered objects keep keys in insertion order and replace a key that is
// set again in place; texts are written compact.
//
// Node views, as the mapping reads them: a node's text value is a string's text, a
// number's decimal text, "True" / "False" for a bool, none for null and the empty text
// for objects and arrays. The numeric view is the text value as a floating-point number
// (0 when it does not parse), the integer view that number truncated toward zero (and
// held to the 32-bit range), the bool view a bool's value or the text read as true /
// false in any letter case, else true for a non-empty text.
//
// Texts are parsed without exceptions; a text nested deeper than MAX_DEPTH is refused
// like malformed text, so a hostile message cannot exhaust the stack. Nothing here
// throws. Any thread, one entity at a time.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/core/KXEntity.h"

namespace moon {

using JsonNode = nlohmann::ordered_json;

class JsonNodeImpl {
public:
    static constexpr int MAX_DEPTH = 64;

    // The parsed text; none (with a log line) when it is malformed or too deep.
    [[nodiscard]] static std::optional<JsonNode> Parse(std::string_view text);
    // Compact text; invalid UTF-8 in texts is replaced rather than thrown over.
    [[nodiscard]] static std::string Dump(const JsonNode& node);

    [[nodiscard]] static KXText TextValue(const JsonNode& node);
    [[nodiscard]] static double NumericView(const JsonNode& node);
    [[nodiscard]] static std::int32_t IntegerView(const JsonNode& node);
    [[nodiscard]] static bool BoolView(const JsonNode& node);

    // Fills `entity` from the keys of an object node, in order (properties, then the
    // two dictionaries by the kind of each value).
    static void JSONObjectToKXEntity(const JsonNode& object, KXEntity& entity);
    // A new object node; a missing entity gives an empty object.
    [[nodiscard]] static JsonNode KXEntityToJSONObject(const KXEntity* obj, bool withNull,
                                                       const KXAttributeClass* jsonOutAttrType);

    // The value of a node as a property of a non-list type.
    [[nodiscard]] static KXValue JSONNodeToBaseType(const JsonNode& node, const KXType& type);
    // The value of a node as a property of a list type; an error for a node that is not
    // an array.
    [[nodiscard]] static std::expected<KXValue, std::string> JSONNodeToList(const JsonNode& node, const KXType& type);
    // Adds `val` under `key` (a none value as null only with `withNull`).
    static void BaseTypeAddToJSONNode(JsonNode& json, std::string_view key, const KXValue& val, bool withNull,
                                      const KXAttributeClass* jsonOutAttrType);
    static void ListAddToJSONNode(JsonNode& json, std::string_view key, const KXValueList* list, bool withNull,
                                  const KXAttributeClass* jsonOutAttrType);

    // The keys a property is written under, by precedence: an attribute of the class
    // given for the call, of the entity's extra output class, of its extra key class
    // (first key), JsonKeyOutAttribute, JsonKeyAttribute (first key), else the name.
    // Classes that list keys give all of them for JSON; a URL query takes the whole
    // attribute Key as one key and ignores JsonKeyOutIgnoreAttribute. Empty when the
    // property is not written. The views live as long as the property table.
    enum class KeyUse { Json, Url };
    [[nodiscard]] static std::vector<std::string_view> OutputKeys(const KXProperty& property, const KXEntity& entity,
                                                                  const KXAttributeClass* jsonOutAttrType, KeyUse use);

    // A JSON array text as a list of `element` values.
    [[nodiscard]] static KXValueList ParseList(KXTextView jsonArrStr, const KXType& element);

    // A line of the mapping on the platform log, at information level.
    static void LogErr(std::string_view msg);
};

}  // namespace moon
