#pragma once
// Side-by-side goals for benchmark programs. A program declares pairs "ours vs the
// peer (or the physical limit), goal >= G"; the shared main (moon_benchmain, linked by
// moon_bench) runs the registered benchmarks with the usual report, then runs each
// pair's two sides in turn (ours, the peer, ours, ...) for five rounds and prints one
// line per pair: the median of the rounds' ratios, the lowest and highest round beside
// it, so load that comes and goes on the machine hits both sides alike:
//
//   MOON_BENCH_RATIO("crc32_ours/libdeflate (1 MiB)", "BM_Ours/1048576", "BM_Peer/1048576", 0.9);
//   ratio crc32_ours/libdeflate (1 MiB): 0.98 (0.95–0.99) (goal >= 0.90) ok
//
// Names are the benchmarks' names as the report prints them. The rate is
// bytes_per_second when both set it (SetBytesProcessed), else items_per_second
// (SetItemsProcessed); with repetitions the mean is used. A pair whose median is below
// its goal prints "BELOW GOAL" and the program still exits 0: benchmarks inform, they
// do not gate. Declarations run during static initialisation, before main.
//
// A mean line sums up pairs declared before it, by their labels, once they have run:
// round by round the mean of their ratios, then the median of those means with the
// lowest and highest beside it, as a pair's line has them:
//
//   MOON_BENCH_RATIO_MEAN("search, mean of the maps", 3.0, {"search, map a", "search, map b"});
//   ratio search, mean of the maps: 3.10 (2.95–3.20) (goal >= 3.00) ok

#include <string>
#include <vector>

namespace moon::bench {

// `numerator` is our benchmark, `denominator` the peer or limit it is measured against,
// `goal` the lowest acceptable numerator/denominator.
class RatioRegistrar {
public:
    RatioRegistrar(std::string label, std::string numerator, std::string denominator, double goal);
};

// `members` are the labels of the pairs averaged, `goal` the lowest acceptable mean.
class RatioMeanRegistrar {
public:
    RatioMeanRegistrar(std::string label, double goal, std::vector<std::string> members);
};

// The body of the shared main: flags, run with the ratio report, exit code.
int RunBenchmarksWithRatios(int argc, char** argv);

}  // namespace moon::bench

#define MOON_BENCH_RATIO_CONCAT_INNER(a, b) a##b
#define MOON_BENCH_RATIO_CONCAT(a, b) MOON_BENCH_RATIO_CONCAT_INNER(a, b)
#define MOON_BENCH_RATIO(label, numerator, denominator, goal)                                     \
    static const ::moon::bench::RatioRegistrar MOON_BENCH_RATIO_CONCAT(moonBenchRatio_, __LINE__) { \
        label, numerator, denominator, goal                                                       \
    }
#define MOON_BENCH_RATIO_MEAN(label, goal, ...)                                                             \
    static const ::moon::bench::RatioMeanRegistrar MOON_BENCH_RATIO_CONCAT(moonBenchRatioMean_, __LINE__) { \
        label, goal, __VA_ARGS__                                                                            \
    }
