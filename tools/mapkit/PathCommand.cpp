// mapkit path: the waypoints the game's search answers between two cells.
#include <filesystem>
#include <ostream>

#include "mapkit/Commands.h"
#include "mapkit/MapFiles.h"
#include "mapkit/PathSearch.h"

namespace moon::tools {

int RunPath(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const std::filesystem::path blockPath = arguments.positional.at(0);
    std::vector<std::int32_t> xy;
    for (std::size_t i = 1; i <= 4; ++i) {
        auto value = ParseIntegers(arguments.positional.at(i), 1);
        if (!value) {
            err << "mapkit: path needs whole-number cells, not '" << arguments.positional[i] << "'\n";
            return EXIT_USAGE;
        }
        xy.push_back(value->front());
    }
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
    const SeekStatus seek = arguments.options.Has("--auto") ? SeekStatus::auto_run : SeekStatus::run;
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

}  // namespace moon::tools
