// mapkit path: the waypoints the game's search answers between two cells.
#include <filesystem>
#include <ostream>

#include <CLI/CLI.hpp>

#include "mapkit/Commands.h"
#include "mapkit/MapFiles.h"
#include "mapkit/PathSearch.h"

namespace moon::tools {

namespace {

struct PathArguments {
    std::filesystem::path block;
    std::int32_t xy[4] = {};  // sx, sy, gx, gy
    bool autoRun = false;
};

int RunPath(const PathArguments& arguments, std::ostream& out, std::ostream& err) {
    const std::filesystem::path& blockPath = arguments.block;
    const std::int32_t* xy = arguments.xy;
    auto file = ReadBlockFile(blockPath);
    if (!file) {
        err << "mapkit: " << file.error() << "\n";
        return EXIT_REFUSED;
    }
    if (!LoadSearchGrid(file->text, 0)) {
        err << "mapkit: " << blockPath.string() << ": not block data\n";
        return EXIT_REFUSED;
    }
    // The search itself always expands by the player's rule; --auto is passed on as the
    // game's automatic movement passes it.
    const SeekStatus seek = arguments.autoRun ? SeekStatus::auto_run : SeekStatus::run;
    auto path = FindPath(MapCell(xy[0], xy[1]), MapCell(xy[2], xy[3]), seek);
    if (!path) {
        err << "mapkit: " << path.error() << "\n";
        return EXIT_REFUSED;
    }
    if (!*path) {
        out << "no path\n";
        return EXIT_REFUSED;
    }
    for (const MapCell& cell : **path) out << CellText(cell) << "\n";
    return 0;
}

}  // namespace

Command AddPath(CLI::App& mapkit) {
    auto arguments = std::make_shared<PathArguments>();
    CLI::App* command = mapkit.add_subcommand(
        "path", "prints the waypoints after the start, \"x,y\" a line, or \"no path\"\n(exit 1)");
    command->add_option("BLOCK", arguments->block, "the block data to search")->required();
    auto cell = [](const std::string& text) {
        return ParseIntegers(text, 1) ? std::string() : "needs a whole-number cell, not '" + text + "'";
    };
    const char* names[] = {"sx", "sy", "gx", "gy"};
    const char* descriptions[] = {"the start's column", "the start's row", "the goal's column", "the goal's row"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        command->add_option(names[i], arguments->xy[i], descriptions[i])->check(cell)->required();
    }
    command->add_flag("--auto", arguments->autoRun, "search as the game's automatic movement asks");
    return Declared<PathArguments>(command, arguments, RunPath);
}

}  // namespace moon::tools
