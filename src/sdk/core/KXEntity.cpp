/*
 * Gives entities their text side: JSON in and out through KXJsonUtil, URL queries through
 * KXUrlImpl, and lookup by key across dictionaries and declared properties. put and putObj fill
 * the two value dictionaries; get looks in the text one, then the property table, then the object
 * one, so a stored text hides a property of the same name. The number and bool parsers serve
 * parseValue, the header template that turns a looked-up text into a typed value.
 */
#include "sdk/core/KXEntity.h"

#include <charconv>

#include "common/Log.h"
#include "sdk/core/JsonNodeImpl.h"
#include "sdk/core/KXJsonUtil.h"
#include "sdk/core/KXUrlImpl.h"

namespace moon {

namespace detail {

template <class T>
std::optional<T> KXParseNumber(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    // A leading "+" is accepted as the scripts' number reader accepts it; from_chars does not.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end check rejects leftovers: "
    // 12 " gives 12, while "12x" and an out-of-range number give none.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}
// The template body lives in this source file, so each number type parseValue passes on needs its
// own instantiation to link.
template std::optional<std::int32_t> KXParseNumber<std::int32_t>(std::string_view);
template std::optional<std::int64_t> KXParseNumber<std::int64_t>(std::string_view);
template std::optional<float> KXParseNumber<float>(std::string_view);
template std::optional<double> KXParseNumber<double>(std::string_view);

bool KXParseBool(std::string_view text) { return text == "1" || KXKeyEqual{}(text, "true"); }

KXValueList KXParseList(KXTextView jsonArrStr, const KXType& element) {
    return JsonNodeImpl::ParseList(jsonArrStr, element);
}

}  // namespace detail

const KXType& KXEntity::Type() {
    static const KXType type{.kind = KXKind::Entity, .name = "KXEntity", .create = []() -> KXEntityPtr {
                                 return std::make_shared<KXEntity>();
                             }};
    return type;
}

const KXPropertyTable& KXEntity::PropertyTable() {
    static const KXPropertyTable table;
    return table;
}

void KXEntity::fromJson(KXTextView jsonStr) { KXJsonUtil::JsonStringToKXEntity(jsonStr, this); }

std::string KXEntity::toJson() const { return KXJsonUtil::KXEntityToJsonStringWithoutNull(this, nullptr); }

std::string KXEntity::toJson(const KXAttributeClass& jsonOutAttrType) const {
    return KXJsonUtil::KXEntityToJsonStringWithoutNull(this, &jsonOutAttrType);
}

std::string KXEntity::ToUrlQuery() const { return KXUrlImpl::ToUrlQuery(this); }

std::string KXEntity::FillUrl(KXTextView url) const {
    std::string filled(url.value_or("null"));
    // The separator goes in even when the query is empty, and a missing url yields a text starting
    // "null?".
    filled += filled.find('?') != std::string::npos ? '&' : '?';
    filled += ToUrlQuery();
    return filled;
}

KXEntity& KXEntity::put(KXTextView key, KXTextView val) {
    if (!key) return *this;
    // A missing val still stores an entry, and get then answers none without trying the
    // properties.
    _mapStr.Set(*key, val ? KXText(std::string(*val)) : KXText());
    return *this;
}

KXEntity& KXEntity::putObj(KXTextView key, KXValue val) {
    if (!key) return *this;
    if (!_mapObj.Add(*key, std::move(val))) {
        Log::Error("KXEntity putObj: the key " + std::string(*key) + " is already present; the old value stays");
    }
    return *this;
}

KXText KXEntity::get(std::string_view key) const {
    if (const KXText* text = _mapStr.Find(key)) return *text;
    const KXPropertyTable& table = properties();
    if (!key.empty()) {
        for (const KXProperty& property : table) {
            // An exact name decides at once, even when its value has no text; the loop below
            // instead passes over matches without text.
            if (property.name == key) return KXValueText(property.get(*this));
        }
    }
    for (const KXProperty& property : table) {
        if (!KXKeyEqual{}(property.name, key)) continue;
        if (KXText text = KXValueText(property.get(*this))) return text;
    }
    if (const KXValue* value = _mapObj.Find(key); value && !value->isNone()) return KXValueText(*value);
    return std::nullopt;
}

const KXValue* KXEntity::getObj(std::string_view key) const { return _mapObj.Find(key); }

KXEntity& KXEntity::from(const KXEntity* param) {
    // This merges: the base toJson omits nulls, so what is null in param does not overwrite the
    // value held here.
    if (param) fromJson(param->toJson());
    return *this;
}

void KXEntity::setParseKeyType(KXTextView key, const KXType& type) {
    // Only the address is stored, so the type must outlive the entity, as the statics returned by
    // Type() do.
    if (key) _mapKeyType.Set(*key, &type);
}

const KXType* KXEntity::getParseKeyType(std::string_view key) const {
    const KXType* const* type = _mapKeyType.Find(key);
    return type ? *type : nullptr;
}

}  // namespace moon
