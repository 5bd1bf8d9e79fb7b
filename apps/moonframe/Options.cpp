#include "Options.h"

#include "common/CommandLine.h"

namespace moon::app {

namespace {

constexpr int MAX_COUNT = 1'000'000'000;
static_assert(USAGE == EXIT_USAGE, "the client's usage error is every program's");

}  // namespace

std::expected<Options, int> ParseOptions(int argc, char** argv) {
    CommandLine line("moonframe", "Runs the launcher on a package, hot-updates it from its content server\n"
                                  "and runs the game's Lua scripts, headless; or runs a folder of Lua alone.");
    CLI::App& app = line.app();
    Options options;
    app.add_option("--package", options.package,
                   "the application package (default with --scripts: a built-in one\n"
                   "with default settings and no update address)")
        ->type_name("ZIP|DIR");
    app.add_option("--data", options.data,
                   "the persistent data directory, created when missing (default with\n"
                   "--scripts: $XDG_DATA_HOME/moonframe/scripts-<the folder's name>,\nor ~/.local/share/...)")
        ->type_name("DIR");
    AddNumber(app, "--fps", options.fps, 0, MAX_COUNT, "target frame rate, 0 = unthrottled (default 60)");
    AddNumber(app, "--frames", options.frames, 0, MAX_COUNT,
              "most frames to run, 0 = until the scripts quit (default 0)");
    app.add_flag("--collector", options.collector,
                 "report to a collection endpoint inside the client\nand print what it received");
    app.add_flag("--touch5", options.touch5,
                 "touch the screen with five fingers on the first frame\n(the command buttons)");
    app.add_option("--sdk-profile", options.sdkProfile,
                   "answer SDK calls from a simulator profile (default: no native SDK)")
        ->type_name("FILE");
    app.add_option("--scripts", options.scripts, "run the .lua files under this folder (module a.b is a/b.lua)")
        ->type_name("DIR");
    app.add_flag("--watch", options.watch,
                 "with --scripts: when a .lua file there changes, end the game\nand run it again");
    app.add_option("--lua-api", options.luaApi,
                   "write the scripts' API here: moon.d.lua (annotations for the Lua\n"
                   "language server) and moon.luacheckrc (a luacheck standard), then end")
        ->type_name("DIR");
    app.add_flag("--strict", options.strict, "end the run at the first Lua error (status 6)");
    AddNumber(app, "--pause-at", options.pauseAt, 0, MAX_COUNT,
              "pause the application on this game frame (after the hand-over),\nresume on the next");
    app.add_flag("--monitor", options.monitor,
                 "start the remote Lua monitor once the scripts run\n(the build configuration must enable it)");
    app.footer("exit status: 0 the scripts quit, 1 cannot start, 2 usage, 3 stopped with a message,\n"
               "             4 exited by request, 5 out of frames, 6 the scripts failed");
    if (auto exit = line.Parse(argc, argv)) return std::unexpected(*exit);
    if (!options.luaApi.empty()) return options;
    if (options.package.empty() && options.scripts.empty()) {
        return std::unexpected(line.UsageError("--scripts or --package is required"));
    }
    if (!options.package.empty() && options.data.empty()) return std::unexpected(line.UsageError("--package needs --data"));
    if (options.watch && options.scripts.empty()) return std::unexpected(line.UsageError("--watch needs --scripts"));
    return options;
}

}  // namespace moon::app
