// mapkit paint: brush strokes applied through the block painter, the painted codes
// written back as block data.
#include <filesystem>
#include <ostream>

#include "mapkit/BlockScene.h"
#include "mapkit/Commands.h"
#include "mapkit/MapFiles.h"
#include "mapkit/Strokes.h"

namespace moon::tools {

namespace {

// Upper limit for --brush; a larger value is answered as a usage error.
constexpr int MAX_BRUSH = 1000;

}  // namespace

int RunPaint(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const std::filesystem::path blockPath = arguments.positional.at(0), strokesPath = arguments.positional.at(1),
                                target = arguments.positional.at(2);
    // Checked before any file is opened, so a bad option gives the usage status even if the files
    // are bad as well.
    auto brush = arguments.options.Number("--brush", 1, 1, MAX_BRUSH);
    if (!brush) {
        err << "mapkit: " << brush.error() << "\n";
        return EXIT_USAGE;
    }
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
    // All strokes are parsed before the first is applied, so one malformed stroke refuses the
    // whole command.
    auto strokes = ParseStrokes(*strokeText);
    if (!strokes) {
        err << "mapkit: " << strokesPath.string() << ": " << strokes.error() << "\n";
        return EXIT_REFUSED;
    }

    // No atlas is needed, because only the codes are read back and no picture is made.
    BlockScene scene(file->map, nullptr, *brush);
    Block& block = scene.block();
    // Strokes are applied in file order, as later ones may cover cells painted earlier.
    for (const Stroke& stroke : *strokes) block.SetBlocks(stroke.worldX, stroke.worldZ, stroke.code);

    BlockMap painted{file->map.width, file->map.height, block.BlockCodeList()};
    std::size_t changed = 0;
    // Compares the end result with the file, so a cell painted twice counts once, and a cell that
    // ends with its old code does not count.
    for (std::size_t i = 0; i < painted.codes.size(); ++i) changed += painted.codes[i] != file->map.codes[i] ? 1 : 0;
    // Also the check on the painted codes: one outside 0 to MAX_BLOCK_CODE is refused here, before
    // the target is written.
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

}  // namespace moon::tools
