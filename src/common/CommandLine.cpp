/*
 * Turns argv into a map from flag name to text in one left-to-right pass that stops at the first
 * error, then answers queries from that map. Value and Number tell an absent flag from a given one
 * by the lookup alone, so a fallback is returned as it is, without a range check.
 */
#include "common/CommandLine.h"

#include <algorithm>
#include <charconv>

namespace moon {

std::expected<CommandLine, std::string> CommandLine::Parse(int argc, char** argv,
                                                           std::span<const CommandLineFlag> flags) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        std::string_view name = argv[i];
        auto flag = std::find_if(flags.begin(), flags.end(), [&](const CommandLineFlag& f) { return f.name == name; });
        if (flag == flags.end()) return std::unexpected("unknown option " + std::string(name));
        std::string value;
        if (flag->takesValue) {
            // The next argument is taken whatever it looks like: "--root --port" gives --root the
            // value "--port".
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return std::unexpected(std::string(name) + " needs a value");
            value = argv[++i];
        }
        // A bare switch is stored with an empty value so that Has finds it; a repeated flag keeps
        // its last value.
        line.m_values[std::string(name)] = std::move(value);
    }
    return line;
}

std::string CommandLine::Value(std::string_view name, std::string_view fallback) const {
    auto it = m_values.find(name);
    return it == m_values.end() ? std::string(fallback) : it->second;
}

std::expected<int, std::string> CommandLine::Number(std::string_view name, int fallback, int min, int max) const {
    auto it = m_values.find(name);
    if (it == m_values.end()) return fallback;
    const std::string& text = it->second;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that doesn't fit, so "80x" parses as 80 and only the
    // end check refuses it.
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
        return std::unexpected(std::string(name) + " needs a whole number from " + std::to_string(min) + " to " +
                               std::to_string(max) + ", not '" + text + "'");
    }
    return value;
}

}  // namespace moon
