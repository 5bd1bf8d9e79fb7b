/*
 * Turns an entity into URL query text. ToUrlQuery walks the declared properties, then the two
 * dictionaries, reduces each value to text through KXValueText and hands it to AppendPair, which
 * encodes both sides and adds the separators. No state is kept between calls.
 */
#include "sdk/core/KXUrlImpl.h"

#include <string_view>

#include "sdk/core/JsonNodeImpl.h"

namespace moon {
namespace {

// "%" and "+" belong here because the encoder writes both itself; left bare, a literal plus would
// read back as a space.
constexpr std::string_view ENCODED = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";

void AppendPair(std::string& query, std::string_view key, const KXText& value) {
    if (!query.empty()) query += '&';
    query += KXUrlImpl::UrlEncode(key);
    query += '=';
    query += KXUrlImpl::UrlEncode(value);
}

}  // namespace

std::string KXUrlImpl::UrlEncode(KXTextView str) {
    if (!str) return {};
    static constexpr char HEX[] = "0123456789abcdef";
    std::string encoded;
    encoded.reserve(str->size());
    for (char c : *str) {
        // Plain char may be signed, so without the cast a byte such as 0xC3 could give a negative
        // index into HEX. "é" (C3 A9) becomes "%c3%a9".
        auto byte = static_cast<unsigned char>(c);
        if (c == ' ') {
            encoded += '+';
        } else if (byte < 0x20 || byte > 0x7E || ENCODED.find(c) != std::string_view::npos) {
            encoded += '%';
            encoded += HEX[byte >> 4];
            encoded += HEX[byte & 0x0F];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

std::string KXUrlImpl::ToUrlQuery(const KXEntity* obj) {
    if (!obj) return {};
    std::string query;
    for (const KXProperty& property : obj->properties()) {
        KXText value = KXValueText(property.get(*obj));
        // Only none is left out; an empty text still gives "key=".
        if (!value) continue;
        // A property can have several output keys; the same value is then repeated under each.
        for (std::string_view key : JsonNodeImpl::OutputKeys(property, *obj, nullptr, JsonNodeImpl::KeyUse::Url)) {
            AppendPair(query, key, value);
        }
    }
    for (const auto& [key, text] : obj->getDictionary()) {
        if (!key.empty() && text) AppendPair(query, key, text);
    }
    for (const auto& [key, value] : obj->getDictionaryObj()) {
        if (!value.isNone()) AppendPair(query, key, KXValueText(value));
    }
    return query;
}

}  // namespace moon
