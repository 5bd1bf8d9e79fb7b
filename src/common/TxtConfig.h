#pragma once
// The general key=value reader, used for the game settings file (GameDefine::Init).
// Lines end at carriage returns and line feeds; a line starting with "#" is a comment;
// the rest are cut at "=" with empty fields dropped, so "url=x=y" gives url → "x=y"
// and "a==b" gives a → "b"; nothing is trimmed. Unlike the launcher's line reader
// (FirstUtil::ReadKeyValues), a key that occurs twice is an error. Failures come back
// as results, never as exceptions. One instance per read, main thread.
//
//   TxtConfig config;
//   config.Load(text);
//   if (auto parsed = config.Analyze(); parsed && *parsed) name = config.GetString("productName", "");

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/OrderedTextMap.h"

namespace moon {

class TxtConfig {
public:
    // Keeps the text for Analyze; none leaves the text loaded before.
    void Load(std::optional<std::string> texts);

    // Parses the loaded text into the map. False when no text is loaded, true when it
    // was parsed; an error naming the key when a key occurs twice, and the map is then
    // empty.
    [[nodiscard]] std::expected<bool, std::string> Analyze();

    [[nodiscard]] std::string GetString(std::string_view name, std::string_view defaultValue) const;
    // The value as a decimal int, the default when the key is absent, an error when the
    // value is not a number.
    [[nodiscard]] std::expected<int, std::string> GetInt(std::string_view name, int defaultValue) const;

    // "\n", then "{key} = {value}\n" per entry in the order read.
    [[nodiscard]] std::string ToString() const;

    // Drops the text and the map.
    void dispose();

private:
    std::optional<std::string> m_Data;
    TextDic m_mParamMap;
};

}  // namespace moon
