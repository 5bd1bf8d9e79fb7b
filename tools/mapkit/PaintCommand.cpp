// mapkit paint: brush strokes applied through the block painter, the painted codes
// written back as block data.
#include <filesystem>
#include <ostream>

#include <CLI/CLI.hpp>

#include "common/CommandLine.h"
#include "mapkit/BlockScene.h"
#include "mapkit/Commands.h"
#include "mapkit/MapFiles.h"
#include "mapkit/Strokes.h"

namespace moon::tools {

namespace {

// Upper limit for --brush; a larger value is answered as a usage error.
constexpr int MAX_BRUSH = 1000;

struct PaintArguments {
    std::filesystem::path block;
    std::filesystem::path strokes;
    std::filesystem::path target;
    int brush = 1;
};

int RunPaint(const PaintArguments& arguments, std::ostream& out, std::ostream& err) {
    const std::filesystem::path &blockPath = arguments.block, &strokesPath = arguments.strokes,
                                &target = arguments.target;
    auto file = ReadBlockFile(blockPath);
    if (!file) {
        err << "mapkit: " << file.error() << "\n";
        return EXIT_REFUSED;
    }
    auto strokeText = ReadWholeFile(strokesPath);
    if (!strokeText) {
        err << "mapkit: " << strokeText.error() << "\n";
        return EXIT_REFUSED;
    }
    auto strokes = ParseStrokes(*strokeText);
    if (!strokes) {
        err << "mapkit: " << strokesPath.string() << ": " << strokes.error() << "\n";
        return EXIT_REFUSED;
    }

    BlockScene scene(file->map, nullptr, arguments.brush);
    Block& block = scene.block();
    for (const Stroke& stroke : *strokes) block.SetBlocks(stroke.worldX, stroke.worldZ, stroke.code);

    BlockMap painted{file->map.width, file->map.height, block.BlockCodeList()};
    std::size_t changed = 0;
    for (std::size_t i = 0; i < painted.codes.size(); ++i) changed += painted.codes[i] != file->map.codes[i] ? 1 : 0;
    auto data = FormatBlockData(painted);
    if (!data) {
        err << "mapkit: " << data.error() << "\n";
        return EXIT_REFUSED;
    }
    if (auto written = WriteWholeFile(target, *data); !written) {
        err << "mapkit: " << written.error() << "\n";
        return EXIT_REFUSED;
    }
    out << "mapkit: wrote " << target.string() << " (" << strokes->size()
        << (strokes->size() == 1 ? " stroke, " : " strokes, ") << changed
        << (changed == 1 ? " cell changed)\n" : " cells changed)\n");
    return 0;
}

}  // namespace

Command AddPaint(CLI::App& mapkit) {
    auto arguments = std::make_shared<PaintArguments>();
    CLI::App* command = mapkit.add_subcommand(
        "paint", "applies the strokes with a square brush through the block painter,\nwrites block data");
    command->add_option("BLOCK", arguments->block, "the block data to paint on")->required();
    command->add_option("STROKES", arguments->strokes, "\"worldX worldZ code\" a line, '#' comments")->required();
    command->add_option("OUT", arguments->target, "the block data to write")->required();
    AddNumber(*command, "--brush", arguments->brush, 1, MAX_BRUSH, "the brush's side in cells (default 1)");
    return Declared<PaintArguments>(command, arguments, RunPaint);
}

}  // namespace moon::tools
