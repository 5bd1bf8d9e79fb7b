#pragma once
// The mapkit commands. Each Add<Command> declares its subcommand on mapkit's command
// line, with the arguments and options it takes, and answers what runs it once the line
// is parsed. A run writes its answer to `out` and its complaints to `err` as
// "mapkit: ..." lines, and answers the exit status: 0 done, EXIT_REFUSED when an input is
// malformed or the answer is "no" (no path). A refused command writes no file. Main
// thread.

#include <functional>
#include <iosfwd>
#include <memory>

namespace CLI {
class App;
}

namespace moon::tools {

inline constexpr int EXIT_REFUSED = 1;

struct Command {
    CLI::App* subcommand = nullptr;  // parsed when the line names it
    std::function<int(std::ostream& out, std::ostream& err)> run;
};

// convert IN OUT: a .map in gives block data out; anything else in is read as block data
// and gives a .map.
Command AddConvert(CLI::App& mapkit);
// render BLOCK OUT.png [--path sx,sy,gx,gy] [--atlas ATLAS.png] [--cell N]
Command AddRender(CLI::App& mapkit);
// paint BLOCK STROKES OUT [--brush N]
Command AddPaint(CLI::App& mapkit);
// path BLOCK sx sy gx gy [--auto]
Command AddPath(CLI::App& mapkit);
// scen SCEN [--maps DIR]
Command AddScen(CLI::App& mapkit);
// types DATA_PATH: map types and placeable things from the tables relative to DATA_PATH
// taken as the application data path.
Command AddTypes(CLI::App& mapkit);

// The command that runs `run` on the words the line parsed into `*arguments`.
template <class Arguments>
Command Declared(CLI::App* subcommand, std::shared_ptr<const Arguments> arguments,
                 int (*run)(const Arguments&, std::ostream&, std::ostream&)) {
    return {subcommand, [arguments, run](std::ostream& out, std::ostream& err) { return run(*arguments, out, err); }};
}

}  // namespace moon::tools
