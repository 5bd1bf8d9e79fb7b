// The main of every benchmark program: the registered benchmarks, then the ratio lines.
#include "support/Ratio.h"

int main(int argc, char** argv) { return moon::bench::RunBenchmarksWithRatios(argc, argv); }
