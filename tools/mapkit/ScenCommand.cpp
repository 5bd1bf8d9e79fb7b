// mapkit scen: runs the game's search over a MovingAI scenario file and sets each
// path's length beside the scenario's optimum.
#include <filesystem>
#include <iomanip>
#include <map>
#include <ostream>

#include <CLI/CLI.hpp>

#include "common/FormatText.h"
#include "mapkit/Commands.h"
#include "mapkit/MapFiles.h"
#include "mapkit/PathSearch.h"
#include "nav/MovingAi.h"

namespace moon::tools {

namespace {

struct ScenArguments {
    std::filesystem::path scen;
    std::filesystem::path maps;  // empty: the scenario file's folder
};

// A scenario's map in block data, read once however many scenarios use it.
struct ScenarioMap {
    std::string blockData;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Ids start at 1, so they never equal the -1 that RunScen uses for "no map loaded yet".
    std::int32_t mapId = 0;
};

// Reads the map text, converts it to block data, then parses that block data to learn its size.
// The first failing step ends the load with its reason; conversion and parse errors get the path
// put in front.
std::expected<ScenarioMap, std::string> LoadScenarioMap(const std::filesystem::path& folder, const std::string& name,
                                                        std::int32_t mapId) {
    std::filesystem::path path = folder / name;
    // Some scenario files name their maps with the folder they were made in ("maps/x.map").
    std::error_code ec;
    // For "maps/x.map" this tries folder/maps/x.map first and then folder/x.map. The error_code
    // overload does not throw, and a failed check counts as absent. A later read error therefore
    // names the second path.
    if (!std::filesystem::exists(path, ec)) path = folder / std::filesystem::path(name).filename();
    auto text = ReadWholeFile(path);
    if (!text) return std::unexpected(text.error());
    auto data = BlockDataFromMovingAi(*text);
    if (!data) return std::unexpected(path.string() + ": " + data.error());
    auto map = ParseBlockMap(*data);
    if (!map) return std::unexpected(path.string() + ": " + map.error());
    return ScenarioMap{std::move(*data), map->width, map->height, mapId};
}

int RunScen(const ScenArguments& arguments, std::ostream& out, std::ostream& err) {
    const std::filesystem::path& scenPath = arguments.scen;
    const std::filesystem::path folder = arguments.maps.empty() ? scenPath.parent_path() : arguments.maps;
    auto text = ReadWholeFile(scenPath);
    if (!text) {
        err << "mapkit: " << text.error() << "\n";
        return EXIT_REFUSED;
    }
    auto scenarios = ParseScenarios(*text);
    if (!scenarios) {
        err << "mapkit: " << scenPath.string() << ": " << scenarios.error() << "\n";
        return EXIT_REFUSED;
    }

    // Every map is read and checked before the first search, so a bad file refuses the run
    // before it prints anything.
    std::map<std::string, ScenarioMap> maps;
    for (std::size_t i = 0; i < scenarios->size(); ++i) {
        const MovingAiScenario& s = (*scenarios)[i];
        auto known = maps.find(s.map);
        if (known == maps.end()) {
            auto loaded = LoadScenarioMap(folder, s.map, static_cast<std::int32_t>(maps.size()) + 1);
            if (!loaded) {
                err << "mapkit: " << loaded.error() << "\n";
                return EXIT_REFUSED;
            }
            known = maps.emplace(s.map, std::move(*loaded)).first;
        }
        if (known->second.width != s.width || known->second.height != s.height) {
            err << "mapkit: " << scenPath.string() << ": scenario " << i + 1 << " expects " << s.map << " to be "
                << s.width << " x " << s.height << ", it is " << known->second.width << " x "
                << known->second.height << "\n";
            return EXIT_REFUSED;
        }
        auto inside = [&](std::int32_t x, std::int32_t y) { return x >= 0 && y >= 0 && x < s.width && y < s.height; };
        if (!inside(s.startX, s.startY) || !inside(s.goalX, s.goalY)) {
            err << "mapkit: " << scenPath.string() << ": scenario " << i + 1 << " has a cell outside its "
                << s.width << " x " << s.height << " map\n";
            return EXIT_REFUSED;
        }
    }

    out << "scenario\tbucket\tstart\tgoal\tlength\toptimal\tratio\n" << std::fixed << std::setprecision(4);
    std::size_t found = 0, rated = 0;
    double ratioSum = 0;
    std::int32_t loadedId = -1;
    for (std::size_t i = 0; i < scenarios->size(); ++i) {
        const MovingAiScenario& s = (*scenarios)[i];
        const ScenarioMap& map = maps.at(s.map);
        if (map.mapId != loadedId) {
            if (!LoadSearchGrid(map.blockData, map.mapId)) {
                err << "mapkit: " << s.map << ": not block data\n";
                return EXIT_REFUSED;
            }
            loadedId = map.mapId;
        }
        const MapCell start(s.startX, s.startY), goal(s.goalX, s.goalY);
        out << i + 1 << "\t" << s.bucket << "\t" << CellText(start) << "\t" << CellText(goal) << "\t";
        // The search answers nothing when start is goal; such a scenario's path is empty.
        std::optional<std::vector<MapCell>> path;
        if (start == goal) {
            path.emplace();
        } else {
            auto searched = FindPath(start, goal, SeekStatus::run);
            if (searched) path = std::move(*searched);
        }
        if (!path) {
            out << "no path\t" << s.optimal << "\t-\n";
            continue;
        }
        ++found;
        double length = PolylineLength(start, *path);
        out << length << "\t" << s.optimal << "\t";
        if (s.optimal > 0) {
            double ratio = length / s.optimal;
            ratioSum += ratio;
            ++rated;
            out << ratio << "\n";
        } else {
            out << "-\n";
        }
    }
    out << "scenarios " << scenarios->size() << ", found " << found << ", mean ratio ";
    if (rated > 0) {
        out << ratioSum / static_cast<double>(rated) << "\n";
    } else {
        out << "-\n";
    }
    return 0;
}

}  // namespace

Command AddScen(CLI::App& mapkit) {
    auto arguments = std::make_shared<ScenArguments>();
    CLI::App* command = mapkit.add_subcommand(
        "scen", "runs a MovingAI scenario file: each path's length beside the optimum");
    command->add_option("SCEN", arguments->scen, "the scenario file")->required();
    command->add_option("--maps", arguments->maps, "the folder of its maps (default: the file's folder)")
        ->type_name("DIR");
    return Declared<ScenArguments>(command, arguments, RunScen);
}

}  // namespace moon::tools
