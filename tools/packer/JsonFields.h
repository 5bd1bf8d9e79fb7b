#pragma once
// Reading the packer's JSON inputs (manifest.json and the material, shader and sprite
// descriptions of bundle folders) the one strict way: bad JSON is refused with the
// parser's position, a key written twice in one object (JSON readers disagree about
// which one wins) and a key the reader does not know are refused by name, and every
// value must have the type its key asks for. Pure parsing, any thread.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace moon::tools {

// The document, or why it is refused.
[[nodiscard]] std::expected<nlohmann::json, std::string> ParseJson(std::string_view text);

// Why `object` holds a key outside `known`, naming the key and the known ones; nothing
// when it does not.
[[nodiscard]] std::optional<std::string> FindUnknownKey(const nlohmann::json& object,
                                                        std::span<const std::string_view> known);

[[nodiscard]] std::expected<std::string, std::string> ReadText(const nlohmann::json& value, std::string_view key);
[[nodiscard]] std::expected<std::vector<std::string>, std::string> ReadTexts(const nlohmann::json& value,
                                                                             std::string_view key);
// Between `least` and `most` numbers (a single number counts as a list of one when
// `least` is 1).
[[nodiscard]] std::expected<std::vector<float>, std::string> ReadNumbers(const nlohmann::json& value,
                                                                         std::string_view key, std::size_t least,
                                                                         std::size_t most);

}  // namespace moon::tools
