/*
 * Separates a command's positional words from its options. Words starting with "--", and the
 * values that belong to them, are gathered behind a program name and parsed by CommandLine, whose
 * error is passed on unchanged.
 */
#include "mapkit/Arguments.h"

#include <algorithm>
#include <string_view>

namespace moon::tools {

std::expected<Arguments, std::string> SplitArguments(std::span<char* const> words,
                                                     std::span<const CommandLineFlag> flags) {
    Arguments arguments;
    // CommandLine skips its first word, the program's name.
    static char programName[] = "mapkit";
    std::vector<char*> optionWords{programName};
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string_view word = words[i];
        // A single dash may start a negative coordinate; only "--" starts an option.
        if (!word.starts_with("--")) {
            arguments.positional.emplace_back(word);
            continue;
        }
        optionWords.push_back(words[i]);
        auto flag = std::find_if(flags.begin(), flags.end(), [&](const CommandLineFlag& f) { return f.name == word; });
        // Takes the value along so that it does not become positional: if --x takes a value, "--x
        // 3 -5" leaves only "-5" positional. Unknown flags and missing values are left to Parse.
        if (flag != flags.end() && flag->takesValue && i + 1 < words.size()) optionWords.push_back(words[++i]);
    }
    auto options = CommandLine::Parse(static_cast<int>(optionWords.size()), optionWords.data(), flags);
    if (!options) return std::unexpected(options.error());
    arguments.options = std::move(*options);
    return arguments;
}

}  // namespace moon::tools
