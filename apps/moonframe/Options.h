#pragma once
// The command line of the client, and the exit statuses that tell how a run ended.

#include <expected>
#include <filesystem>

namespace moon::app {

enum ExitStatus : int {
    SCRIPTS_QUIT = 0,    // the game's scripts ended the application
    CANNOT_START = 1,    // the package, the data directory or the script folder cannot be used
    USAGE = 2,
    STOPPED = 3,         // the launcher stopped with a message on its view
    EXIT_REQUESTED = 4,  // the content, the SDK or the player ended the application before the game
                         // ran, or the process was asked to stop (SIGINT, SIGTERM)
    OUT_OF_FRAMES = 5,   // --frames ran out first
    SCRIPT_FAILED = 6,   // the entry script could not be loaded or raised an error; with
                         // --strict, any Lua error
};

struct Options {
    std::filesystem::path package;  // the application package, a zip or a directory; none: the default package
    std::filesystem::path data;     // the persistent data path; none: the script folder's own
    int fps = 60;                   // target frame rate; 0 runs frames back to back
    int frames = 0;                 // most frames to run; 0: until the run ends
    bool collector = false;         // the reporters post to an embedded collection endpoint
    bool touch5 = false;            // five fingers touch the screen on the first frame
    std::filesystem::path sdkProfile;  // the simulated native SDK's profile; none: no native code
    std::filesystem::path scripts;     // loose script files instead of the script bundles
    bool strict = false;               // the first Lua error ends the run
    int pauseAt = 0;                   // the game frame (after the hand-over) the application pauses on, resumed on the next; 0: never
    bool monitor = false;              // start the remote Lua monitor once the scripts run (monitor.enabled must allow it)
    bool watch = false;                // restart the scripts when a .lua file under the script folder changes
    std::filesystem::path luaApi;      // write the scripts' API files here instead of running
};

// The options, or the status to exit with at once: --help and --version print their
// text (0), a usage error its message and a hint to --help (USAGE).
[[nodiscard]] std::expected<Options, int> ParseOptions(int argc, char** argv);

}  // namespace moon::app
