#pragma once
// The command line of the client.

#include <expected>
#include <filesystem>
#include <string>

namespace moon::app {

struct Options {
    std::filesystem::path package;  // the application package (a directory for now)
    std::filesystem::path data;     // the persistent data path
    int fps = 60;                   // target frame rate; 0 runs frames back to back
    int frames = 3;                 // frames to run before exiting
    bool collector = false;         // the reporters post to an embedded collection endpoint
};

// The options, or the usage error to print.
[[nodiscard]] std::expected<Options, std::string> ParseOptions(int argc, char** argv);

[[nodiscard]] std::string Usage();

}  // namespace moon::app
