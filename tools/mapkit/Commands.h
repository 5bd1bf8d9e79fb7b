#pragma once
// The mapkit commands. Each takes its words (positional arguments checked for number by
// main), writes its answer to `out` and its complaints to `err` as "mapkit: ..." lines,
// and answers the exit status: 0 done, EXIT_REFUSED when an input is malformed or the
// answer is "no" (no path), EXIT_USAGE when an argument is not what the command takes
// (main then prints the usage). A refused command writes no file. Main thread.

#include <iosfwd>

#include "common/CommandLine.h"
#include "mapkit/Arguments.h"

namespace moon::tools {

inline constexpr int EXIT_REFUSED = 1;
inline constexpr int EXIT_USAGE = 2;

// convert IN OUT: a .map in gives block data out; anything else in is read as block data
// and gives a .map.
int RunConvert(const Arguments& arguments, std::ostream& out, std::ostream& err);
// render BLOCK OUT.png [--path sx,sy,gx,gy] [--atlas ATLAS.png] [--cell N]
int RunRender(const Arguments& arguments, std::ostream& out, std::ostream& err);
// paint BLOCK STROKES OUT [--brush N]
int RunPaint(const Arguments& arguments, std::ostream& out, std::ostream& err);
// path BLOCK sx sy gx gy [--auto]
int RunPath(const Arguments& arguments, std::ostream& out, std::ostream& err);
// scen SCEN [--maps DIR]
int RunScen(const Arguments& arguments, std::ostream& out, std::ostream& err);
// types DATA_PATH: map types and placeable things from the tables relative to DATA_PATH
// taken as the application data path.
int RunTypes(const Arguments& arguments, std::ostream& out, std::ostream& err);

inline constexpr CommandLineFlag RENDER_FLAGS[] = {{"--path"}, {"--atlas"}, {"--cell"}};
inline constexpr CommandLineFlag PAINT_FLAGS[] = {{"--brush"}};
inline constexpr CommandLineFlag PATH_FLAGS[] = {{"--auto", false}};
inline constexpr CommandLineFlag SCEN_FLAGS[] = {{"--maps"}};

}  // namespace moon::tools
