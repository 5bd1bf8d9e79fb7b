// mapkit convert: MovingAI .map to block data and back.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>

#include <CLI/CLI.hpp>

#include "mapkit/Commands.h"
#include "mapkit/MapFiles.h"
#include "nav/AStar.h"
#include "nav/MovingAi.h"

namespace moon::tools {

namespace {

struct ConvertArguments {
    std::filesystem::path in;
    std::filesystem::path target;
};

// Compares without regard to case, so "ARENA.MAP" counts too; only the name is looked at, never
// the content.
bool IsMovingAiMap(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // std::tolower is undefined for negative values, which a plain char may hold, hence the
    // unsigned char parameter.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".map";
}

int RunConvert(const ConvertArguments& arguments, std::ostream& out, std::ostream& err) {
    const std::filesystem::path &in = arguments.in, &target = arguments.target;
    auto text = ReadWholeFile(in);
    if (!text) {
        err << "mapkit: " << text.error() << "\n";
        return EXIT_REFUSED;
    }
    const bool toBlockData = IsMovingAiMap(in);
    auto converted = toBlockData ? BlockDataFromMovingAi(*text) : MovingAiFromBlockData(*text);
    if (!converted) {
        err << "mapkit: " << in.string() << ": " << converted.error() << "\n";
        return EXIT_REFUSED;
    }
    auto map = ParseBlockMap(toBlockData ? *converted : *text);
    if (!map) {
        err << "mapkit: " << in.string() << ": " << map.error() << "\n";
        return EXIT_REFUSED;
    }
    if (auto written = WriteWholeFile(target, *converted); !written) {
        err << "mapkit: " << written.error() << "\n";
        return EXIT_REFUSED;
    }
    auto blocked = std::count_if(map->codes.begin(), map->codes.end(),
                                 [](std::int32_t code) { return AStar::IsBlock(code, SeekStatus::run); });
    out << "mapkit: wrote " << target.string() << (toBlockData ? " (block data, " : " (.map, ") << map->width << " x "
        << map->height << ", " << blocked << " blocked cells)\n";
    return 0;
}

}  // namespace

Command AddConvert(CLI::App& mapkit) {
    auto arguments = std::make_shared<ConvertArguments>();
    CLI::App* command = mapkit.add_subcommand(
        "convert", "a MovingAI .map in gives block data (W,H,cells) out;\n"
                   "any other IN is read as block data and gives a .map");
    command->add_option("IN", arguments->in, "the map to read")->required();
    command->add_option("OUT", arguments->target, "the file to write")->required();
    return Declared<ConvertArguments>(command, arguments, RunConvert);
}

}  // namespace moon::tools
