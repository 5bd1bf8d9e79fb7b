// mapkit render: a PNG of a block map as the block painter draws it, optionally with a
// searched path on top.
#include <cstdint>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <span>

#include "mapkit/BlockPicture.h"
#include "mapkit/BlockScene.h"
#include "mapkit/Commands.h"
#include "mapkit/MapFiles.h"
#include "mapkit/PathSearch.h"
#include "mapkit/TileAtlas.h"

namespace moon::tools {

namespace {

// Pixels per cell side when --cell is not given; --cell accepts 1 to MAX_CELL_PIXELS.
constexpr int DEFAULT_CELL_PIXELS = 8;
constexpr int MAX_CELL_PIXELS = 64;
// Pictures past this many pixels a side are more than any viewer shows at once.
constexpr std::int64_t MAX_PICTURE_SIDE = 16384;

// Without --atlas the generated atlas is used. A given file that cannot be read or decoded is an
// error and does not fall back to the generated one.
std::expected<std::shared_ptr<const Texture2D>, std::string> LoadAtlas(const Arguments& arguments) {
    if (!arguments.options.Has("--atlas")) return std::make_shared<const Texture2D>(GeneratedTileAtlas());
    const std::filesystem::path path = arguments.options.Value("--atlas");
    auto bytes = ReadWholeFile(path);
    if (!bytes) return std::unexpected(bytes.error());
    auto atlas = Texture2D::Decode(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!atlas) return std::unexpected(path.string() + ": " + atlas.error());
    return std::make_shared<const Texture2D>(std::move(*atlas));
}

}  // namespace

int RunRender(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const std::filesystem::path blockPath = arguments.positional.at(0), target = arguments.positional.at(1);
    auto cellPixels = arguments.options.Number("--cell", DEFAULT_CELL_PIXELS, 1, MAX_CELL_PIXELS);
    if (!cellPixels) {
        err << "mapkit: " << cellPixels.error() << "\n";
        return EXIT_USAGE;
    }
    // Stays empty without --path. Later steps use it to tell "no path was asked for" from "a path
    // was asked for and none was found".
    std::optional<std::vector<std::int32_t>> query;
    if (arguments.options.Has("--path")) {
        query = ParseIntegers(arguments.options.Value("--path"), 4);
        if (!query) {
            err << "mapkit: --path needs sx,sy,gx,gy, not '" << arguments.options.Value("--path") << "'\n";
            return EXIT_USAGE;
        }
    }

    auto file = ReadBlockFile(blockPath);
    if (!file) {
        err << "mapkit: " << file.error() << "\n";
        return EXIT_REFUSED;
    }
    const BlockMap* map = &file->map;
    // Only the width is limited by the painter here; the height is bounded by the picture size
    // below.
    if (map->width > Block::CHUNK_CELLS) {
        err << "mapkit: " << blockPath.string() << ": the block painter draws maps up to " << Block::CHUNK_CELLS
            << " cells wide, not " << map->width << "\n";
        return EXIT_REFUSED;
    }
    // Multiplied in 64 bits so that a huge height cannot overflow past the test. At 8 pixels a
    // cell, 2048 cells make exactly 16384 and pass; 2049 are refused. This comes before the scene
    // and the picture are allocated.
    if (std::int64_t{map->width} * *cellPixels > MAX_PICTURE_SIDE ||
        std::int64_t{map->height} * *cellPixels > MAX_PICTURE_SIDE) {
        err << "mapkit: a " << map->width << " x " << map->height << " map at " << *cellPixels
            << " pixels a cell is more than " << MAX_PICTURE_SIDE << " pixels a side; ask for a smaller --cell\n";
        return EXIT_REFUSED;
    }
    auto atlas = LoadAtlas(arguments);
    if (!atlas) {
        err << "mapkit: " << atlas.error() << "\n";
        return EXIT_REFUSED;
    }

    std::optional<std::vector<MapCell>> path;
    MapCell start, goal;
    if (query) {
        start = MapCell((*query)[0], (*query)[1]);
        goal = MapCell((*query)[2], (*query)[3]);
        // Loads the grid from the same text the map was parsed from, so the picture and the search
        // see the same cells.
        if (!LoadSearchGrid(file->text, 0)) {
            err << "mapkit: " << blockPath.string() << ": not block data\n";
            return EXIT_REFUSED;
        }
        // Two layers: the outer error means a cell outside the map, which stops the command, while
        // an empty inner value means no path and lets the drawing go on.
        auto found = FindPath(start, goal, SeekStatus::run);
        if (!found) {
            err << "mapkit: " << found.error() << "\n";
            return EXIT_REFUSED;
        }
        path = std::move(*found);
    }

    BlockScene scene(*map, *atlas);
    Texture2D picture = RenderBlockPicture(scene.block(), *cellPixels);
    if (path) {
        // The waypoints leave out the start, so it is put in front; otherwise the line would begin
        // at the first waypoint.
        std::vector<MapCell> cells{start};
        cells.insert(cells.end(), path->begin(), path->end());
        DrawCellPolyline(picture, cells, *cellPixels);
    } else if (query) {
        // No line to draw; the two ends still show where the search was asked to go.
        DrawCellPolyline(picture, {start}, *cellPixels);
        // A call of its own, because both cells in one list would be joined by a line.
        DrawCellPolyline(picture, {goal}, *cellPixels);
    }
    // Encoding is finished before the target is opened, so a failure here writes nothing.
    auto png = picture.EncodeToPNG();
    if (!png) {
        err << "mapkit: " << target.string() << ": " << png.error() << "\n";
        return EXIT_REFUSED;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
    if (auto written = WriteWholeFile(target, bytes); !written) {
        err << "mapkit: " << written.error() << "\n";
        return EXIT_REFUSED;
    }
    out << "mapkit: wrote " << target.string() << " (" << picture.width << " x " << picture.height << " pixels, "
        << scene.block().numBlocks << (scene.block().numBlocks == 1 ? " chunk" : " chunks");
    if (path) {
        // PolylineLength also takes the start separately and so includes the first leg. Three
        // decimals are printed: a single diagonal step shows as 1.414.
        out << "; path of " << path->size() << (path->size() == 1 ? " waypoint" : " waypoints") << ", length "
            << std::fixed << std::setprecision(3)
            << PolylineLength(start, *path);
    }
    out << ")\n";
    // The picture with the two end dots has been written by now; the status still reports that the
    // search answered no.
    if (query && !path) {
        err << "mapkit: no path from " << CellText(start) << " to " << CellText(goal) << "\n";
        return EXIT_REFUSED;
    }
    return 0;
}

}  // namespace moon::tools
