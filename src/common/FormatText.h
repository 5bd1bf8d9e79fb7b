#pragma once
// Fills the numbered placeholders of the framework's message templates: "{0}", "{1}" …
// become the argument of that index, "{{" and "}}" stand for literal braces. Templates
// come from content, so a placeholder without an argument, or anything that is not a
// plain "{digits}", stays in the text as written; nothing here throws on bad input.
// Pure functions, safe from any thread.
//
//   FormatText("WriteBuff: {0} ok!", path);
//   FormatText("{0}/{1}", 3, 10);  // "3/10"

#include <array>
#include <concepts>
#include <span>
#include <string>
#include <string_view>

namespace moon {

[[nodiscard]] std::string FormatText(std::string_view format, std::span<const std::string> args);

// The text of one argument, as the scripts' side prints it: bools as "True"/"False",
// floating-point numbers in their shortest round-trip form ("0.5", "3", "1e+20").
[[nodiscard]] inline std::string ToText(std::string_view text) { return std::string(text); }
[[nodiscard]] inline std::string ToText(const char* text) { return text ? std::string(text) : std::string(); }
[[nodiscard]] inline std::string ToText(char c) { return std::string(1, c); }
[[nodiscard]] inline std::string ToText(bool value) { return value ? "True" : "False"; }
[[nodiscard]] std::string ToText(long long value);
[[nodiscard]] std::string ToText(unsigned long long value);
[[nodiscard]] std::string ToText(double value);
[[nodiscard]] std::string ToText(float value);

template <std::signed_integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool>)
[[nodiscard]] std::string ToText(T value) {
    return ToText(static_cast<long long>(value));
}
template <std::unsigned_integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool>)
[[nodiscard]] std::string ToText(T value) {
    return ToText(static_cast<unsigned long long>(value));
}

template <class T>
concept TextArgument = requires(const T& value) {
    { ToText(value) } -> std::same_as<std::string>;
};

template <TextArgument... Args>
[[nodiscard]] std::string FormatText(std::string_view format, const Args&... args) {
    const std::array<std::string, sizeof...(Args)> texts{ToText(args)...};
    return FormatText(format, std::span<const std::string>(texts));
}

}  // namespace moon
