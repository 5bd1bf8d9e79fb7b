#pragma once
// The command line of the client, and the exit statuses that tell how a run ended.

#include <expected>
#include <filesystem>
#include <string>

namespace moon::app {

enum ExitStatus : int {
    HANDED_OVER = 0,     // the launcher attached the main controller
    CANNOT_START = 1,    // the package or the data directory cannot be used
    USAGE = 2,
    STOPPED = 3,         // the launcher stopped with a message on its view
    EXIT_REQUESTED = 4,  // the content or the player ended the application
    OUT_OF_FRAMES = 5,   // --frames ran out first
};

struct Options {
    std::filesystem::path package;  // the application package, a zip or a directory
    std::filesystem::path data;     // the persistent data path
    int fps = 60;                   // target frame rate; 0 runs frames back to back
    int frames = 0;                 // most frames to run; 0: until the launcher ends
    bool collector = false;         // the reporters post to an embedded collection endpoint
    bool touch5 = false;            // five fingers touch the screen on the first frame
    std::filesystem::path sdkProfile;  // the simulated native SDK's profile; none: no native code
};

// The options, or the usage error to print.
[[nodiscard]] std::expected<Options, std::string> ParseOptions(int argc, char** argv);

[[nodiscard]] std::string Usage();

}  // namespace moon::app
