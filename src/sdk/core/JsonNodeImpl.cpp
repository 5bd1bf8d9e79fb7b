/*
 * Maps entities to JSON nodes and back. Reading goes from Parse to JSONObjectToKXEntity, which
 * offers each key to the entity's properties, converts the value through JSONNodeToBaseType or
 * JSONNodeToList, and puts unclaimed keys into one of the entity's two dictionaries. Writing
 * starts at KXEntityToJSONObject, which asks OutputKeys for the names and recurses through
 * ValueNode and ListNode. Texts are bounded in depth before the parser sees them, and the writer
 * is bounded by a counter per thread. A value that a property refuses is logged and skipped, so
 * the remaining keys are still read.
 */
#include "sdk/core/JsonNodeImpl.h"

#include <cassert>
#include <cmath>
#include <limits>

#include "common/FormatText.h"
#include "engine/Console.h"
#include "sdk/core/KXParam.h"

namespace moon {
namespace {

// Entities built in code may nest (or even contain themselves) without the bound the
// parser puts on texts; writing stops here instead of running out of stack.
constexpr int MAX_WRITE_DEPTH = 256;
// Counts the KXEntityToJSONObject calls open on this thread; it must be back at 0 when the
// outermost one returns, or later writes would be cut short.
thread_local int t_writeDepth = 0;

// Shares KXKeyEqual with the dictionaries, so property names and dictionary keys fold case alike:
// ASCII letters only.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) { return KXKeyEqual{}(a, b); }

// Whether brackets outside strings nest at most `limit` deep. The parser has no depth
// limit of its own, and the mapping recurses once per level.
bool WithinDepth(std::string_view text, int limit) {
    // With limit 2, [[1]] passes and [[[1]]] fails at its third bracket. Mismatched or surplus
    // closing brackets are not judged here; the parser rejects those texts.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            // A backslash covers just the next character, so an escaped quote does not end the
            // string and a bracket after it stays uncounted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

void LogSetValueErr(const KXEntity& entity, std::string_view valueText, std::string_view message) {
    JsonNodeImpl::LogErr("KXJson SetValue(" + entity.toJson() + ", " + std::string(valueText) +
                         ") err: " + std::string(message));
}

// Whether JSON key `key` is read into `property`.
bool Takes(const KXProperty& property, const KXEntity& entity, std::string_view key) {
    // Without attributes only the name can match, so the class lookups below are skipped.
    if (property.attributes.empty()) return EqualsIgnoreCase(key, property.name);
    // Tested before the name: an ignored property does not take even its own key, which then lands
    // in the entity's dictionaries.
    if (property.Attribute(&JsonKeyIgnoreAttribute) || property.Attribute(&JsonKeyInIgnoreAttribute)) return false;
    if (EqualsIgnoreCase(key, property.name)) return true;
    // Reading accepts the listed keys of all four classes, where writing follows a single rule. A
    // property id whose key attribute lists uid takes "ID", "uid" and "UID".
    for (const KXAttributeClass* keyed : {&JsonKeyAttribute, &JsonKeyInAttribute, entity.getCustomAttributeJsonKey(),
                                          entity.getCustomAttributeJsonKeyIn()}) {
        if (const KXAttribute* attribute = property.Attribute(keyed)) {
            for (std::string_view listed : attribute->Keys()) {
                if (EqualsIgnoreCase(key, listed)) return true;
            }
        }
    }
    return false;
}

// A new instance of entity class `type` filled from `node`: an object through its JSON
// text, anything else through its text value. For the two classes whose fromJson is
// known to read an object text by the plain rules, the node is read directly, which
// gives the same entity without writing and parsing the text again.
KXEntityPtr EntityFromNode(const KXType& type, const JsonNode& node) {
    KXEntityPtr entity = type.create();
    if (node.is_object() && (&type == &KXParam::Type() || &type == &KXEntity::Type())) {
        JsonNodeImpl::JSONObjectToKXEntity(node, *entity);
    } else if (node.is_object()) {
        entity->fromJson(JsonNodeImpl::Dump(node));
    } else {
        // Null arrives as none and an array as the empty text; what the entity makes of them is up
        // to its fromJson.
        entity->fromJson(JsonNodeImpl::TextValue(node));
    }
    return entity;
}

KXValue EnumFromNode(const JsonNode& node, const KXType& type) {
    KXText text = JsonNodeImpl::TextValue(node);
    // Null, objects, arrays and empty strings have no name to match and end up as 0.
    if (!text || text->empty()) return KXEnumValue{JsonNodeImpl::IntegerView(node), &type};
    for (const KXEnumMember& member : type.members) {
        if (EqualsIgnoreCase(member.name, *text)) return KXEnumValue{member.value, &type};
    }
    // Member names come first, then the text as a whole number: 2 or "2" gives 2. An unknown name
    // gives 0, whether or not a member has that value.
    return KXEnumValue{detail::KXParseNumber<std::int64_t>(*text).value_or(0), &type};
}

// A number node from the decimal text of a value, so that a float is written with the
// digits it shows rather than those of its double widening.
JsonNode NumberNode(const std::string& text) {
    // Whole numbers are tried first, so the text "3" becomes an integer node and is written 3, not
    // 3.0.
    if (auto integer = detail::KXParseNumber<std::int64_t>(text)) return JsonNode(*integer);
    // JSON has no form for NaN or infinity, so they fall through to null.
    if (auto real = detail::KXParseNumber<double>(text); real && std::isfinite(*real)) return JsonNode(*real);
    return JsonNode(nullptr);
}

// Declared ahead because ListNode and ValueNode call each other for nested values.
std::optional<JsonNode> ValueNode(const KXValue& val, bool withNull, const KXAttributeClass* jsonOutAttrType);

std::optional<JsonNode> ListNode(const KXValueList* list, bool withNull, const KXAttributeClass* jsonOutAttrType) {
    if (!list) return withNull ? std::optional<JsonNode>(JsonNode(nullptr)) : std::nullopt;
    JsonNode array = JsonNode::array();
    for (const KXValue& item : list->items) {
        // None items are dropped even with withNull, so a list of three with a none in the middle
        // is written with two elements.
        if (item.isNone()) continue;
        if (auto node = ValueNode(item, withNull, jsonOutAttrType)) array.push_back(std::move(*node));
    }
    return array;
}

// No result means that the key is to be left out, which differs from a null node, written as null.
std::optional<JsonNode> ValueNode(const KXValue& val, bool withNull, const KXAttributeClass* jsonOutAttrType) {
    if (val.isNone()) return withNull ? std::optional<JsonNode>(JsonNode(nullptr)) : std::nullopt;
    return std::visit(
        [&](const auto& held) -> std::optional<JsonNode> {
            using T = std::decay_t<decltype(held)>;
            // std::visit needs a branch for every alternative, the empty one included.
            if constexpr (std::same_as<T, std::monostate>) {
                return std::nullopt;
            } else if constexpr (std::same_as<T, std::string> || std::same_as<T, std::int32_t> ||
                                 std::same_as<T, std::int64_t> || std::same_as<T, bool>) {
                return JsonNode(held);
            } else if constexpr (std::same_as<T, float> || std::same_as<T, double>) {
                // Going through text keeps 0.1f as 0.1; widened straight to double it would be
                // written 0.10000000149011612.
                return NumberNode(ToText(held));
            } else if constexpr (std::same_as<T, KXEnumValue>) {
                // Enums are written as their number, though EnumFromNode also reads names.
                return JsonNode(held.value);
            } else if constexpr (std::same_as<T, KXEntityPtr>) {
                // The null setting and the attribute class carry down, so nested entities follow
                // the same rules as the outer one.
                return JsonNodeImpl::KXEntityToJSONObject(held.get(), withNull, jsonOutAttrType);
            } else {
                return ListNode(&held, withNull, jsonOutAttrType);
            }
        },
        static_cast<const KXValueVariant&>(val));
}

}  // namespace

std::optional<JsonNode> JsonNodeImpl::Parse(std::string_view text) {
    if (!WithinDepth(text, MAX_DEPTH)) {
        LogErr("KXJson parse err: nested deeper than " + ToText(MAX_DEPTH));
        return std::nullopt;
    }
    try {
        // The false turns off parse exceptions: malformed text comes back as a discarded node. The
        // catch below covers what can still be thrown, such as a failed allocation.
        JsonNode node = JsonNode::parse(text, nullptr, false);
        if (node.is_discarded()) {
            LogErr("KXJson parse err: not a JSON text");
            return std::nullopt;
        }
        return node;
    } catch (const std::exception& e) {
        LogErr(std::string("KXJson parse err: ") + e.what());
        return std::nullopt;
    }
}

std::string JsonNodeImpl::Dump(const JsonNode& node) {
    // An indent of -1 puts everything on one line, and the false leaves non-ASCII characters
    // unescaped.
    return node.dump(-1, ' ', false, JsonNode::error_handler_t::replace);
}

KXText JsonNodeImpl::TextValue(const JsonNode& node) {
    switch (node.type()) {
        case JsonNode::value_t::string:
            return node.get_ref<const std::string&>();
        case JsonNode::value_t::boolean:
            return ToText(node.get<bool>());
        case JsonNode::value_t::number_integer:
            return ToText(node.get<std::int64_t>());
        // The parser stores non-negative integers as unsigned, so 18446744073709551615 keeps its
        // digits here instead of wrapping to a negative number.
        case JsonNode::value_t::number_unsigned:
            return ToText(node.get<std::uint64_t>());
        case JsonNode::value_t::number_float:
            return ToText(node.get<double>());
        case JsonNode::value_t::null:
        case JsonNode::value_t::discarded:
            return std::nullopt;
        // Empty rather than none, so callers can tell an object or array from null.
        default:
            return std::string();
    }
}

double JsonNodeImpl::NumericView(const JsonNode& node) {
    if (node.is_number()) return node.get<double>();
    KXText text = TextValue(node);
    // A bool's text is "True" or "False", which is no number, so both count as 0 here.
    return text ? detail::KXParseNumber<double>(*text).value_or(0.0) : 0.0;
}

std::int32_t JsonNodeImpl::IntegerView(const JsonNode& node) {
    double number = NumericView(node);
    // NaN compares false with both bounds below and would reach the cast, which is undefined for
    // it.
    if (std::isnan(number)) return 0;
    number = std::trunc(number);
    // The bounds are checked before the cast because converting an out-of-range double is
    // undefined. 3000000000 becomes 2147483647, and -3.7, truncated above, becomes -3.
    if (number >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (number <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(number);
}

bool JsonNodeImpl::BoolView(const JsonNode& node) {
    if (node.is_boolean()) return node.get<bool>();
    KXText text = TextValue(node);
    if (!text) return false;
    if (EqualsIgnoreCase(*text, "true")) return true;
    if (EqualsIgnoreCase(*text, "false")) return false;
    // Any other non-empty text counts as true, "0" included. JSONNodeToBaseType therefore decides
    // strings and numbers itself before it turns to this view.
    return !text->empty();
}

void JsonNodeImpl::JSONObjectToKXEntity(const JsonNode& object, KXEntity& entity) {
    const KXPropertyTable& properties = entity.properties();
    for (const auto& [key, value] : object.items()) {
        // A null leaves the property at its earlier value and adds no dictionary entry.
        if (value.is_null()) continue;
        const KXProperty* taker = nullptr;
        // The first match in table order takes the key, so one key fills at most one property. If
        // two keys match the same property, the later one overwrites the earlier.
        for (const KXProperty& property : properties) {
            if (Takes(property, entity, key)) {
                taker = &property;
                break;
            }
        }
        if (taker) {
            const KXType* target = taker->type;
            // A type registered for this property replaces the declared one only if the declared
            // type can hold it; otherwise the declared type stays in force.
            if (const KXType* registered = entity.getParseKeyType(taker->name);
                registered && taker->type->Holds(*registered)) {
                target = registered;
            }
            if (target->kind == KXKind::List) {
                auto list = JSONNodeToList(value, *target);
                if (!list) {
                    // On an error the property is not touched, and reading goes on with the next
                    // key.
                    LogSetValueErr(entity, Dump(value), list.error());
                } else if (!taker->set(entity, std::move(*list))) {
                    LogSetValueErr(entity, Dump(value), "the list does not fit the property");
                }
            } else {
                if (!taker->set(entity, JSONNodeToBaseType(value, *target))) {
                    LogSetValueErr(entity, Dump(value), "the value does not fit the property");
                }
            }
            // A claimed key never reaches the dictionaries, even when its value was refused.
            continue;
        }

        if (value.is_object()) {
            entity.getDictionaryObj().Set(key, EntityFromNode(KXParam::Type(), value));
        } else if (value.is_array()) {
            // With no first element there is no type to choose, so an empty array leaves no entry.
            if (value.empty()) continue;
            // The first element fixes the type for the whole array: [1, 2.5] is read as 32-bit
            // integers and gives 1 and 2, while [1.5, 2] is read as doubles.
            const JsonNode& first = value.front();
            const KXType* element = nullptr;
            if (first.is_string()) {
                element = &KXTypeOf<std::string>();
            } else if (first.is_number()) {
                element =
                    TextValue(first)->find('.') != std::string::npos ? &KXTypeOf<double>() : &KXTypeOf<std::int32_t>();
            } else if (first.is_boolean()) {
                element = &KXTypeOf<bool>();
            } else if (first.is_object()) {
                element = &KXParam::Type();
            }
            if (!element) {
                // The first element is null or itself an array. The key is kept with an empty
                // value, and the elements are not read.
                entity.getDictionaryObj().Set(key, KXValue());
                continue;
            }
            KXValueList list{element, {}};
            list.items.reserve(value.size());
            for (const JsonNode& item : value) {
                if (element->kind == KXKind::Entity) {
                    // Each element is read from its JSON text, whatever its kind.
                    KXEntityPtr entity = item.is_object() ? EntityFromNode(*element, item) : element->create();
                    if (!item.is_object()) entity->fromJson(Dump(item));
                    list.items.emplace_back(std::move(entity));
                } else if (element->kind == KXKind::Text) {
                    // Null elements become empty texts here, so positions are kept, whereas
                    // JSONNodeToList drops them.
                    list.items.emplace_back(TextValue(item).value_or(""));
                } else if (element->kind == KXKind::Double) {
                    list.items.emplace_back(NumericView(item));
                } else if (element->kind == KXKind::Int32) {
                    list.items.emplace_back(IntegerView(item));
                } else {
                    list.items.emplace_back(BoolView(item));
                }
            }
            entity.getDictionaryObj().Set(key, std::move(list));
        } else {
            // Single values are kept as text: 5 is stored as "5" and true as "True", and both are
            // written back as JSON strings.
            entity.getDictionary().Set(key, TextValue(value).value_or(""));
        }
    }
}

JsonNode JsonNodeImpl::KXEntityToJSONObject(const KXEntity* obj, bool withNull,
                                            const KXAttributeClass* jsonOutAttrType) {
    JsonNode json = JsonNode::object();
    if (!obj) return json;
    // Checked before the counter rises, so this early return needs no matching decrement.
    if (t_writeDepth >= MAX_WRITE_DEPTH) {
        LogErr("KXJson entity nested deeper than " + ToText(MAX_WRITE_DEPTH) + "; written as {}");
        return json;
    }
    ++t_writeDepth;
    // Lowers the counter on every way out, exceptions included.
    struct DepthGuard {
        ~DepthGuard() { --t_writeDepth; }
    } guard;

    // Properties go first, then texts, then objects. A dictionary key spelled exactly like one
    // already written replaces that value but keeps its place.
    for (const KXProperty& property : obj->properties()) {
        std::vector<std::string_view> keys = OutputKeys(property, *obj, jsonOutAttrType, KeyUse::Json);
        if (keys.empty()) continue;
        KXValue value = property.get(*obj);
        // A property with several output keys is written once under each, from a single read of
        // its value.
        for (std::string_view key : keys) BaseTypeAddToJSONNode(json, key, value, withNull, jsonOutAttrType);
    }
    for (const auto& [key, text] : obj->getDictionary()) {
        if (text) {
            json[key] = *text;
        } else if (withNull) {
            json[key] = nullptr;
        }
    }
    for (const auto& [key, value] : obj->getDictionaryObj()) {
        BaseTypeAddToJSONNode(json, key, value, withNull, jsonOutAttrType);
    }
    return json;
}

KXValue JsonNodeImpl::JSONNodeToBaseType(const JsonNode& node, const KXType& type) {
    switch (type.kind) {
        case KXKind::Text: {
            // An object kept as text retains its JSON, but an array goes through TextValue and
            // gives the empty text.
            if (node.is_object()) return Dump(node);
            KXText text = TextValue(node);
            return text ? KXValue(std::move(*text)) : KXValue();
        }
        case KXKind::Int32:
            return IntegerView(node);
        case KXKind::Int64:
            // Parsed from the digits, not through NumericView: 9007199254740993 has no exact
            // double and would change.
            return detail::KXParseNumber<std::int64_t>(TextValue(node).value_or("")).value_or(0);
        case KXKind::Single:
            return static_cast<float>(NumericView(node));
        case KXKind::Double:
            return NumericView(node);
        case KXKind::Bool:
            if (node.is_string()) {
                const auto& text = node.get_ref<const std::string&>();
                // Stricter than BoolView: "yes" is false here.
                return text == "1" || EqualsIgnoreCase(text, "true");
            }
            // Only 1 is true, after truncation: 2 gives false and 1.9 gives true.
            if (node.is_number()) return IntegerView(node) == 1;
            return BoolView(node);
        case KXKind::Enum:
            return EnumFromNode(node, type);
        case KXKind::Entity:
            return EntityFromNode(type, node);
        case KXKind::List:
            break;
    }
    // Callers must branch on the list kind first; where asserts are disabled, a list type gets an
    // empty value.
    assert(false && "lists go through JSONNodeToList");
    return {};
}

std::expected<KXValue, std::string> JsonNodeImpl::JSONNodeToList(const JsonNode& node, const KXType& type) {
    assert(type.kind == KXKind::List && type.element);
    if (!node.is_array()) return std::unexpected("the value is not an array");
    const KXType& element = *type.element;
    KXValueList list{&element, {}};
    list.items.reserve(node.size());
    for (const JsonNode& item : node) {
        // Nulls are dropped, so the list can be shorter than the array and indexes may shift.
        if (item.is_null()) continue;
        if (element.kind == KXKind::Entity) {
            KXEntityPtr entity = element.create();
            // An element that is not an object still adds a freshly created entity, left unfilled.
            if (item.is_object()) JSONObjectToKXEntity(item, *entity);
            list.items.emplace_back(std::move(entity));
        } else if (KXValue value = JSONNodeToBaseType(item, element); !value.isNone()) {
            list.items.push_back(std::move(value));
        }
    }
    return list;
}

std::vector<std::string_view> JsonNodeImpl::OutputKeys(const KXProperty& property, const KXEntity& entity,
                                                       const KXAttributeClass* jsonOutAttrType, KeyUse use) {
    if (property.attributes.empty()) return {property.name};
    if (property.Attribute(&JsonKeyIgnoreAttribute)) return {};
    // Affects JSON alone; a URL query still carries the property.
    if (use == KeyUse::Json && property.Attribute(&JsonKeyOutIgnoreAttribute)) return {};
    struct Rule {
        const KXAttributeClass* attributeClass;
        bool allKeys;
    };
    // The order of the rows is the precedence. With JsonKeyAttribute listing a and b, reading
    // takes both but writing uses only a.
    const Rule rules[] = {{jsonOutAttrType, true},
                          {entity.getCustomAttributeJsonKeyOut(), true},
                          {entity.getCustomAttributeJsonKey(), false},
                          {&JsonKeyOutAttribute, true},
                          {&JsonKeyAttribute, false}};
    for (const Rule& rule : rules) {
        const KXAttribute* attribute = property.Attribute(rule.attributeClass);
        if (!attribute) continue;
        std::vector<std::string_view> keys = attribute->Keys();
        // An attribute that lists no keys does not settle the matter; the next rule is tried.
        if (keys.empty()) continue;
        if (use == KeyUse::Url) return {attribute->Key};
        // Keys is not empty at this point, so the resize can only shorten it.
        if (!rule.allKeys) keys.resize(1);
        return keys;
    }
    return {property.name};
}

void JsonNodeImpl::BaseTypeAddToJSONNode(JsonNode& json, std::string_view key, const KXValue& val, bool withNull,
                                         const KXAttributeClass* jsonOutAttrType) {
    if (auto* list = std::get_if<KXValueList>(&val)) {
        ListAddToJSONNode(json, key, list, withNull, jsonOutAttrType);
        return;
    }
    // Without a node the key is not touched; indexing first would create it with a null value.
    if (auto node = ValueNode(val, withNull, jsonOutAttrType)) json[std::string(key)] = std::move(*node);
}

void JsonNodeImpl::ListAddToJSONNode(JsonNode& json, std::string_view key, const KXValueList* list, bool withNull,
                                     const KXAttributeClass* jsonOutAttrType) {
    if (auto node = ListNode(list, withNull, jsonOutAttrType)) json[std::string(key)] = std::move(*node);
}

KXValueList JsonNodeImpl::ParseList(KXTextView jsonArrStr, const KXType& element) {
    KXValueList list{&element, {}};
    // A missing text, a failed parse and a text that is no array all give the same empty list as
    // "[]", still carrying its element type.
    if (!jsonArrStr) return list;
    std::optional<JsonNode> parsed = Parse(*jsonArrStr);
    if (!parsed || !parsed->is_array()) return list;
    list.items.reserve(parsed->size());
    for (const JsonNode& item : *parsed) {
        if (element.kind == KXKind::Entity) {
            KXEntityPtr entity = element.create();
            KXText text = TextValue(item);
            // A string element is taken as JSON text itself, so an object and a string holding
            // that object's text are read alike. Objects and arrays have an empty text value and
            // are dumped; a null element is passed as "null" and still yields an entity.
            entity->fromJson(text && !text->empty() ? *text : Dump(item));
            list.items.emplace_back(std::move(entity));
        } else if (item.is_null()) {
            continue;
        } else {
            list.items.push_back(JSONNodeToBaseType(item, element));
        }
    }
    return list;
}

void JsonNodeImpl::LogErr(std::string_view msg) { Console::Write(ConsoleKind::Log, msg); }

}  // namespace moon
