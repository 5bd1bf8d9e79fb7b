#pragma once
// A mapkit command's words: its positional arguments (files, coordinates) in order and
// its "--flag [value]" options, which may stand anywhere among them. The options are
// read by CommandLine, as every program of the runtime reads its options.

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "common/CommandLine.h"

namespace moon::tools {

struct Arguments {
    std::vector<std::string> positional;
    CommandLine options;
};

// The reason when an option is unknown or lacks its value.
[[nodiscard]] std::expected<Arguments, std::string> SplitArguments(std::span<char* const> words,
                                                                   std::span<const CommandLineFlag> flags);

}  // namespace moon::tools
