#pragma once
// The command lines of the runtime's programs (the client and its tools): "--flag value"
// pairs and bare "--switch"es. A program lists the flags it knows; Parse answers the
// values given, or the usage error to print (an unknown flag, a flag without its value).
//
//   constexpr CommandLineFlag FLAGS[] = {{"--root"}, {"--port"}, {"--log", false}};
//   auto line = CommandLine::Parse(argc, argv, FLAGS);
//   auto port = line->Number("--port", 0, 0, 65535);

#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace moon {

struct CommandLineFlag {
    std::string_view name;
    bool takesValue = true;
};

class CommandLine {
public:
    [[nodiscard]] static std::expected<CommandLine, std::string> Parse(int argc, char** argv,
                                                                      std::span<const CommandLineFlag> flags);

    [[nodiscard]] bool Has(std::string_view name) const { return m_values.contains(name); }
    // The flag's value, or `fallback` when it was not given.
    [[nodiscard]] std::string Value(std::string_view name, std::string_view fallback = {}) const;
    // A whole number from `min` to `max`; `fallback` when the flag was not given.
    [[nodiscard]] std::expected<int, std::string> Number(std::string_view name, int fallback, int min, int max) const;

private:
    std::map<std::string, std::string, std::less<>> m_values;
};

}  // namespace moon
