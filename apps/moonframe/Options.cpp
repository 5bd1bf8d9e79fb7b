#include "Options.h"

#include "common/CommandLine.h"

namespace moon::app {

namespace {

constexpr int MAX_COUNT = 1'000'000'000;
constexpr CommandLineFlag FLAGS[] = {{"--package"}, {"--data"}, {"--fps"}, {"--frames"}, {"--collector", false},
                                     {"--touch5", false}, {"--sdk-profile"}, {"--scripts"}, {"--strict", false},
                                     {"--pause-at"}, {"--monitor", false}, {"--watch", false}, {"--lua-api"}};

}  // namespace

std::string Usage() {
    return "usage: moonframe --scripts <dir> [--watch] [--package <zip or dir> --data <dir>] [options]\n"
           "       moonframe --package <zip or dir> --data <dir> [--scripts <dir> [--watch]] [options]\n"
           "       moonframe --lua-api <dir>\n"
           "options: [--fps N] [--frames N] [--collector] [--touch5] [--sdk-profile <file>] [--strict]\n"
           "         [--pause-at N] [--monitor]\n"
           "  --package      the application package (default with --scripts: a built-in one with default\n"
           "                 settings and no update address)\n"
           "  --data         the persistent data directory, created when missing (default with --scripts:\n"
           "                 $XDG_DATA_HOME/moonframe/scripts-<the folder's name>, or ~/.local/share/...)\n"
           "  --fps          target frame rate, 0 = unthrottled (default 60)\n"
           "  --frames       most frames to run, 0 = until the scripts quit (default 0)\n"
           "  --collector    report to a collection endpoint inside the client and print what it received\n"
           "  --touch5       touch the screen with five fingers on the first frame (the command buttons)\n"
           "  --sdk-profile  answer SDK calls from a simulator profile (default: no native SDK)\n"
           "  --scripts      run the .lua files under this folder (module a.b is a/b.lua)\n"
           "  --watch        with --scripts: when a .lua file there changes, end the game and run it again\n"
           "  --lua-api      write the scripts' API here: moon.d.lua (annotations for the Lua language\n"
           "                 server) and moon.luacheckrc (a luacheck standard), then end\n"
           "  --strict       end the run at the first Lua error (status 6)\n"
           "  --pause-at     pause the application on this game frame (after the hand-over), resume on the next\n"
           "  --monitor      start the remote Lua monitor once the scripts run (the build configuration must enable it)\n"
           "exit status: 0 the scripts quit, 1 cannot start, 2 usage, 3 stopped with a message,\n"
           "             4 exited by request, 5 out of frames, 6 the scripts failed\n";
}

std::expected<Options, std::string> ParseOptions(int argc, char** argv) {
    auto line = CommandLine::Parse(argc, argv, FLAGS);
    if (!line) return std::unexpected(line.error());
    Options options;
    options.package = line->Value("--package");
    options.data = line->Value("--data");
    options.collector = line->Has("--collector");
    options.touch5 = line->Has("--touch5");
    options.sdkProfile = line->Value("--sdk-profile");
    options.scripts = line->Value("--scripts");
    options.strict = line->Has("--strict");
    options.monitor = line->Has("--monitor");
    options.watch = line->Has("--watch");
    options.luaApi = line->Value("--lua-api");
    auto fps = line->Number("--fps", options.fps, 0, MAX_COUNT);
    if (!fps) return std::unexpected(fps.error());
    auto frames = line->Number("--frames", options.frames, 0, MAX_COUNT);
    if (!frames) return std::unexpected(frames.error());
    auto pauseAt = line->Number("--pause-at", options.pauseAt, 0, MAX_COUNT);
    if (!pauseAt) return std::unexpected(pauseAt.error());
    options.fps = *fps;
    options.frames = *frames;
    options.pauseAt = *pauseAt;
    if (!options.luaApi.empty()) return options;
    if (options.package.empty() && options.scripts.empty()) return std::unexpected("--scripts or --package is required");
    if (!options.package.empty() && options.data.empty()) return std::unexpected("--package needs --data");
    if (options.watch && options.scripts.empty()) return std::unexpected("--watch needs --scripts");
    return options;
}

}  // namespace moon::app
