// mapkit render: a PNG of a block map as the block painter draws it, optionally with a
// searched path on top.
#include <cstdint>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <span>

#include <CLI/CLI.hpp>

#include "common/CommandLine.h"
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

struct RenderArguments {
    std::filesystem::path block;
    std::filesystem::path target;
    std::string path;             // "sx,sy,gx,gy"; empty: no search
    std::filesystem::path atlas;  // empty: the built-in colours
    int cellPixels = DEFAULT_CELL_PIXELS;
};

std::expected<std::shared_ptr<const Texture2D>, std::string> LoadAtlas(const std::filesystem::path& path) {
    if (path.empty()) return std::make_shared<const Texture2D>(GeneratedTileAtlas());
    auto bytes = ReadWholeFile(path);
    if (!bytes) return std::unexpected(bytes.error());
    auto atlas = Texture2D::Decode(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!atlas) return std::unexpected(path.string() + ": " + atlas.error());
    return std::make_shared<const Texture2D>(std::move(*atlas));
}

int RunRender(const RenderArguments& arguments, std::ostream& out, std::ostream& err) {
    const std::filesystem::path &blockPath = arguments.block, &target = arguments.target;
    const int cellPixels = arguments.cellPixels;
    // The option's check let through only four numbers.
    std::optional<std::vector<std::int32_t>> query;
    if (!arguments.path.empty()) query = ParseIntegers(arguments.path, 4);

    auto file = ReadBlockFile(blockPath);
    if (!file) {
        err << "mapkit: " << file.error() << "\n";
        return EXIT_REFUSED;
    }
    const BlockMap* map = &file->map;
    if (map->width > Block::CHUNK_CELLS) {
        err << "mapkit: " << blockPath.string() << ": the block painter draws maps up to " << Block::CHUNK_CELLS
            << " cells wide, not " << map->width << "\n";
        return EXIT_REFUSED;
    }
    if (std::int64_t{map->width} * cellPixels > MAX_PICTURE_SIDE ||
        std::int64_t{map->height} * cellPixels > MAX_PICTURE_SIDE) {
        err << "mapkit: a " << map->width << " x " << map->height << " map at " << cellPixels
            << " pixels a cell is more than " << MAX_PICTURE_SIDE << " pixels a side; ask for a smaller --cell\n";
        return EXIT_REFUSED;
    }
    auto atlas = LoadAtlas(arguments.atlas);
    if (!atlas) {
        err << "mapkit: " << atlas.error() << "\n";
        return EXIT_REFUSED;
    }

    std::optional<std::vector<MapCell>> path;
    MapCell start, goal;
    if (query) {
        start = MapCell((*query)[0], (*query)[1]);
        goal = MapCell((*query)[2], (*query)[3]);
        if (!LoadSearchGrid(file->text, 0)) {
            err << "mapkit: " << blockPath.string() << ": not block data\n";
            return EXIT_REFUSED;
        }
        auto found = FindPath(start, goal, SeekStatus::run);
        if (!found) {
            err << "mapkit: " << found.error() << "\n";
            return EXIT_REFUSED;
        }
        path = std::move(*found);
    }

    BlockScene scene(*map, *atlas);
    Texture2D picture = RenderBlockPicture(scene.block(), cellPixels);
    if (path) {
        std::vector<MapCell> cells{start};
        cells.insert(cells.end(), path->begin(), path->end());
        DrawCellPolyline(picture, cells, cellPixels);
    } else if (query) {
        // No line to draw; the two ends still show where the search was asked to go.
        DrawCellPolyline(picture, {start}, cellPixels);
        DrawCellPolyline(picture, {goal}, cellPixels);
    }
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
        out << "; path of " << path->size() << (path->size() == 1 ? " waypoint" : " waypoints") << ", length "
            << std::fixed << std::setprecision(3)
            << PolylineLength(start, *path);
    }
    out << ")\n";
    if (query && !path) {
        err << "mapkit: no path from " << CellText(start) << " to " << CellText(goal) << "\n";
        return EXIT_REFUSED;
    }
    return 0;
}

}  // namespace

Command AddRender(CLI::App& mapkit) {
    auto arguments = std::make_shared<RenderArguments>();
    CLI::App* command = mapkit.add_subcommand(
        "render", "a top-down picture of the map as the block painter draws it;\n"
                  "with --path the searched path on top (exit 1 when there is none,\n"
                  "the picture is still written)");
    command->add_option("BLOCK", arguments->block, "the block data to draw")->required();
    command->add_option("OUT", arguments->target, "the PNG to write")->type_name("OUT.png")->required();
    command
        ->add_option("--path", arguments->path, "search from sx,sy to gx,gy and draw the path")
        ->type_name("sx,sy,gx,gy")
        ->check([](const std::string& text) {
            return ParseIntegers(text, 4) ? std::string() : "needs sx,sy,gx,gy, not '" + text + "'";
        });
    command->add_option("--atlas", arguments->atlas, "tiles from this picture (default: built-in colours)")
        ->type_name("ATLAS.png");
    AddNumber(*command, "--cell", arguments->cellPixels, 1, MAX_CELL_PIXELS, "pixels a cell (default 8)");
    return Declared<RenderArguments>(command, arguments, RunRender);
}

}  // namespace moon::tools
