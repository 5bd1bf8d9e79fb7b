// mapkit: block maps for map designers. MovingAI maps in and out, PNG renders through
// the block painter, brush strokes, path searches and scenario runs, all on the game's
// own block painter and search, and the map and object type tables. Exit 0 on success; 1 when an input is refused or there
// is no path; 2 with the usage on stderr when the command line is wrong.
#include <iostream>
#include <span>
#include <string_view>

#include "mapkit/Arguments.h"
#include "mapkit/Commands.h"

namespace {

using namespace moon::tools;

std::string_view Usage() {
    return "usage: mapkit COMMAND ARGUMENTS\n"
           "  convert IN OUT          a MovingAI .map in gives block data (W,H,cells) out;\n"
           "                          any other IN is read as block data and gives a .map\n"
           "  render BLOCK OUT.png [--path sx,sy,gx,gy] [--atlas ATLAS.png] [--cell N]\n"
           "                          a top-down picture of the map as the block painter draws it,\n"
           "                          N pixels a cell (default 8), tiles from ATLAS.png (default:\n"
           "                          built-in colours); --path draws the searched path (exit 1\n"
           "                          when there is none, the picture is still written)\n"
           "  paint BLOCK STROKES OUT [--brush N]\n"
           "                          applies the strokes (\"worldX worldZ code\" a line, '#' comments)\n"
           "                          with an N-cell square brush (default 1), writes block data\n"
           "  path BLOCK sx sy gx gy [--auto]\n"
           "                          prints the waypoints after the start, \"x,y\" a line, or\n"
           "                          \"no path\" (exit 1)\n"
           "  scen SCEN [--maps DIR]  runs a MovingAI scenario file (maps from DIR, default the\n"
           "                          file's folder): each path's length beside the optimum\n"
           "  types DATA_PATH         the map types (DATA_PATH/../../../ExcelConfig/MapType.txt) and\n"
           "                          the monsters, NPCs, collectibles and transport points\n"
           "                          (DATA_PATH/../../GameLua/Config/Excel/dt_*.lua) by group\n"
           "  --help                  prints this text\n";
}

// One row of the command table. main checks the count of positionals before calling `run`, so a
// command can read its positionals by index.
struct Command {
    std::string_view name;
    std::size_t positionals;
    // The options SplitArguments accepts for this command; an empty span means it takes none.
    std::span<const moon::CommandLineFlag> flags;
    // Gets the output and error streams as parameters and returns the exit status of the process.
    int (*run)(const Arguments&, std::ostream&, std::ostream&);
};

// A new command needs a row here and its lines in Usage, which is separate text and does not
// follow the table. The counts leave options out: "path" takes 5, the block file and four
// coordinates.
const Command COMMANDS[] = {
    {"convert", 2, {}, RunConvert},
    {"render", 2, RENDER_FLAGS, RunRender},
    {"paint", 3, PAINT_FLAGS, RunPaint},
    {"path", 5, PATH_FLAGS, RunPath},
    {"scen", 1, SCEN_FLAGS, RunScen},
    {"types", 1, {}, RunTypes},
};

// Puts the reason before the usage text, both on stderr, and gives the status for main to return.
int UsageError(std::string_view reason) {
    std::cerr << "mapkit: " << reason << "\n" << Usage();
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come first: argv[1] and the argc - 2 below both rely on there being at least two
    // entries.
    if (argc < 2) return UsageError("no command");
    const std::string_view name = argv[1];
    // Help that was asked for is a success, so it goes to stdout with status 0, unlike the same
    // text after a usage error.
    if (name == "--help" || name == "-h" || name == "help") {
        std::cout << Usage();
        return 0;
    }
    const Command* command = nullptr;
    for (const Command& c : COMMANDS) {
        if (c.name == name) command = &c;
    }
    if (!command) return UsageError("unknown command " + std::string(name));
    // Skips the program name and the command name. With argc 2 the span is empty, and the count
    // check below then reports the missing arguments.
    auto arguments = SplitArguments(std::span<char* const>(argv + 2, static_cast<std::size_t>(argc - 2)),
                                    command->flags);
    if (!arguments) return UsageError(std::string(name) + ": " + arguments.error());
    // The count must match exactly, so surplus arguments are refused as well as missing ones.
    if (arguments->positional.size() != command->positionals) {
        return UsageError(std::string(name) + " takes " + std::to_string(command->positionals) +
                          (command->positionals == 1 ? " argument" : " arguments") + ", not " +
                          std::to_string(arguments->positional.size()));
    }
    int status = command->run(*arguments, std::cout, std::cerr);
    // A command can itself find the command line wrong after the split and the count have passed;
    // the usage text is then added here, after whatever the command wrote.
    if (status == EXIT_USAGE) std::cerr << Usage();
    return status;
}
