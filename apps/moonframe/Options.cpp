#include "Options.h"

#include <charconv>
#include <string_view>

namespace moon::app {

namespace {

std::expected<int, std::string> ParseCount(std::string_view flag, std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::unexpected(std::string(flag) + " needs a whole number >= 0, not '" + std::string(text) + "'");
    }
    return value;
}

}  // namespace

std::string Usage() {
    return "usage: moonframe --package <dir> --data <dir> [--fps N] [--frames N] [--collector]\n"
           "  --package  the application package\n"
           "  --data     the persistent data directory (created when missing)\n"
           "  --fps      target frame rate, 0 = unthrottled (default 60)\n"
           "  --frames   frames to run before exiting (default 3)\n"
           "  --collector  report to a collection endpoint inside the client and print what it received\n";
}

std::expected<Options, std::string> ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view flag = argv[i];
        if (flag == "--collector") {
            options.collector = true;
            continue;
        }
        if (i + 1 >= argc) return std::unexpected(std::string(flag) + " needs a value");
        std::string_view value = argv[++i];
        if (flag == "--package") {
            options.package = value;
        } else if (flag == "--data") {
            options.data = value;
        } else if (flag == "--fps" || flag == "--frames") {
            auto count = ParseCount(flag, value);
            if (!count) return std::unexpected(count.error());
            (flag == "--fps" ? options.fps : options.frames) = *count;
        } else {
            return std::unexpected("unknown option " + std::string(flag));
        }
    }
    if (options.package.empty() || options.data.empty()) return std::unexpected("--package and --data are required");
    return options;
}

}  // namespace moon::app
