/*
 * Turns JSON text into checked C++ values and hands refusals back as messages. ParseJson builds
 * the document and catches repeated keys while the parser still sees them; a caller then checks an
 * object's keys with FindUnknownKey and reads its values with the Read functions, which name the
 * key in their refusals. Nothing is kept between calls.
 */
#include "packer/JsonFields.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace moon::tools {

namespace {

using nlohmann::json;

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

std::expected<json, std::string> ParseJson(std::string_view text) {
    // One set of seen keys per object being parsed, innermost last.
    std::vector<std::set<std::string>> seen;
    std::string repeated;
    // Runs during parsing because the finished object holds one value per key and no longer shows
    // a repeat. With one set per open object, {"a": {"b": 1}, "b": 2} passes and {"a": 1, "a": 2}
    // is refused. Only the first repeat is remembered, for the message.
    auto watchKeys = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) {
            seen.emplace_back();
        } else if (event == json::parse_event_t::object_end) {
            seen.pop_back();
        } else if (event == json::parse_event_t::key && !seen.empty() &&
                   !seen.back().insert(parsed.get<std::string>()).second && repeated.empty()) {
            repeated = parsed.get<std::string>();
        }
        // True keeps the parsed value; false would drop it from the document.
        return true;
    };
    try {
        json document = json::parse(text, watchKeys);
        if (!repeated.empty()) return std::unexpected("the key " + Quoted(repeated) + " appears twice");
        return document;
    } catch (const json::exception& error) {
        return std::unexpected(std::string("not valid JSON: ") + error.what());
    }
}

// Expects an object, so callers test is_object first. It stops at the first unknown key; the known
// names are listed in the order the caller gave them.
std::optional<std::string> FindUnknownKey(const json& object, std::span<const std::string_view> known) {
    for (const auto& [key, value] : object.items()) {
        if (std::find(known.begin(), known.end(), key) != known.end()) continue;
        std::string names;
        for (std::string_view name : known) names += (names.empty() ? "" : ", ") + std::string(name);
        return "unknown key " + Quoted(key) + " (known: " + names + ")";
    }
    return std::nullopt;
}

std::expected<std::string, std::string> ReadText(const json& value, std::string_view key) {
    if (!value.is_string()) return std::unexpected(Quoted(key) + " must be a text");
    return value.get<std::string>();
}

std::expected<std::vector<std::string>, std::string> ReadTexts(const json& value, std::string_view key) {
    std::string wanted = Quoted(key) + " must be a list of texts";
    if (!value.is_array()) return std::unexpected(wanted);
    std::vector<std::string> texts;
    for (const json& item : value) {
        if (!item.is_string()) return std::unexpected(wanted);
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

std::expected<std::vector<float>, std::string> ReadNumbers(const json& value, std::string_view key,
                                                           std::size_t least, std::size_t most) {
    // 2 and 4 read "a list of 2 to 4 numbers"; 1 and 1 read "a list of 1 number or a number".
    std::string wanted = least == most ? std::to_string(least) : std::to_string(least) + " to " + std::to_string(most);
    std::string refusal = Quoted(key) + " must be a list of " + wanted + (most == 1 ? " number" : " numbers") +
                          (least == 1 ? " or a number" : "");
    std::vector<json> items;
    // A bare number is wrapped into a list of one, so the loop below handles both forms.
    if (least == 1 && value.is_number()) {
        items.push_back(value);
    } else if (value.is_array() && value.size() >= least && value.size() <= most) {
        items.assign(value.begin(), value.end());
    } else {
        return std::unexpected(refusal);
    }
    std::vector<float> numbers;
    for (const json& item : items) {
        if (!item.is_number()) return std::unexpected(refusal);
        // Content keeps floats; a number past their range has no float to become.
        double number = item.get<double>();
        // Tested before the cast, because converting a double outside float's range is undefined.
        // 1e39 is refused, while 3e38 still fits.
        if (std::fabs(number) > std::numeric_limits<float>::max()) {
            return std::unexpected(Quoted(key) + " holds a number too large for a float");
        }
        numbers.push_back(static_cast<float>(number));
    }
    return numbers;
}

}  // namespace moon::tools
