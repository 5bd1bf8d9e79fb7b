#include "Options.h"

#include "common/CommandLine.h"

namespace moon::app {

namespace {

constexpr int MAX_COUNT = 1'000'000'000;
constexpr CommandLineFlag FLAGS[] = {{"--package"}, {"--data"}, {"--fps"}, {"--frames"}, {"--collector", false}};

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
    auto line = CommandLine::Parse(argc, argv, FLAGS);
    if (!line) return std::unexpected(line.error());
    Options options;
    options.package = line->Value("--package");
    options.data = line->Value("--data");
    options.collector = line->Has("--collector");
    auto fps = line->Number("--fps", options.fps, 0, MAX_COUNT);
    if (!fps) return std::unexpected(fps.error());
    auto frames = line->Number("--frames", options.frames, 0, MAX_COUNT);
    if (!frames) return std::unexpected(frames.error());
    options.fps = *fps;
    options.frames = *frames;
    if (options.package.empty() || options.data.empty()) return std::unexpected("--package and --data are required");
    return options;
}

}  // namespace moon::app
