/*
 * Keeps a settings text and the map parsed from it. Load only stores the text; the getters and
 * ToString read only the map, so new text shows after the next Analyze, which rebuilds the map
 * from nothing.
 */
#include "common/TxtConfig.h"

#include "common/FormatText.h"
#include "common/detail/TextScan.h"

namespace moon {

void TxtConfig::Load(std::optional<std::string> texts) {
    if (texts) m_Data = std::move(texts);
}

std::expected<bool, std::string> TxtConfig::Analyze() {
    if (!m_Data) return false;
    m_mParamMap.Clear();
    std::string repeatedKey;
    bool repeated = false;
    detail::ForEachLine(*m_Data, [&](std::string_view line) {
        // ForEachLine passes no empty lines, so front() is valid. It cannot be stopped early
        // either, so after a repeated key the remaining lines are skipped here.
        if (repeated || line.front() == '#') return;
        std::string_view key;
        std::string value;
        int fields = 0;
        detail::ForEachField<'='>(line, [&](std::string_view field) {
            if (field.empty()) return;
            if (fields == 0) {
                key = field;
            } else {
                // Puts back the separator between value fields: "a=b==c" gives "b=c", since the
                // empty field was dropped.
                if (fields > 1) value.push_back('=');
                value.append(field);
            }
            ++fields;
        });
        // "a" and "a=" make no entry, so the getters answer their default and such a line never
        // counts as a repeat.
        if (fields < 2) return;
        if (m_mParamMap.Contains(key)) {
            repeated = true;
            repeatedKey = key;
            return;
        }
        m_mParamMap.Set(key, value);
    });
    if (repeated) {
        m_mParamMap.Clear();
        return std::unexpected("TxtConfig: the key \"" + repeatedKey + "\" occurs more than once");
    }
    return true;
}

std::string TxtConfig::GetString(std::string_view name, std::string_view defaultValue) const {
    return std::string(m_mParamMap.Find(name).value_or(defaultValue));
}

std::expected<int, std::string> TxtConfig::GetInt(std::string_view name, int defaultValue) const {
    auto value = m_mParamMap.Find(name);
    if (!value) return defaultValue;
    // Surrounding white space is accepted, so " 42 " reads as 42, while 2147483648 does not fit an
    // int and is an error.
    if (auto number = detail::ParseDecimal(*value)) return *number;
    return std::unexpected(FormatText("TxtConfig: the value of \"{0}\" is not a decimal integer: \"{1}\"", name, *value));
}

std::string TxtConfig::ToString() const {
    std::string text = "\n";
    for (auto [key, value] : m_mParamMap) text += FormatText("{0} = {1}\n", key, value);
    return text;
}

void TxtConfig::dispose() {
    m_Data.reset();
    m_mParamMap.Clear();
}

}  // namespace moon
