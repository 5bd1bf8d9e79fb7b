// mapkit: block maps for map designers. MovingAI maps in and out, PNG renders through
// the block painter, brush strokes, path searches and scenario runs, all on the game's
// own block painter and search, and the map and object type tables. Exit 0 on success;
// 1 when an input is refused or there is no path; 2 for a bad command line.
#include <iostream>

#include "common/CommandLine.h"
#include "mapkit/Commands.h"

int main(int argc, char** argv) {
    using namespace moon::tools;
    moon::CommandLine line("mapkit", "Block maps for map designers, on the game's own block painter and search.");
    CLI::App& app = line.app();
    app.require_subcommand(1);
    const Command commands[] = {AddConvert(app), AddRender(app), AddPaint(app),
                                AddPath(app),    AddScen(app),   AddTypes(app)};
    if (auto exit = line.Parse(argc, argv)) return *exit;
    for (const Command& command : commands) {
        if (command.subcommand->parsed()) return command.run(std::cout, std::cerr);
    }
    // Parse refuses a line without a command.
    return moon::EXIT_USAGE;
}
