#include "support/Ratio.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

#include <benchmark/benchmark.h>

namespace moon::bench {

namespace {

// Alternating rounds per pair: load that comes and goes on the machine falls on both
// sides alike, and the median with the spread shows what is left of it.
constexpr int ROUNDS = 5;

struct RatioGoal {
    std::string label;
    std::string numerator;
    std::string denominator;
    double goal = 0.0;
};

struct RatioMean {
    std::string label;
    double goal = 0.0;
    std::vector<std::string> members;  // labels of pairs
};

std::vector<RatioGoal>& Registry() {
    static std::vector<RatioGoal> ratios;
    return ratios;
}

std::vector<RatioMean>& MeanRegistry() {
    static std::vector<RatioMean> means;
    return means;
}

// Each measured pair's rounds, in the order they ran, by the pair's label.
using RoundsByLabel = std::map<std::string, std::vector<double>>;

struct Rates {
    std::optional<double> bytesPerSecond;
    std::optional<double> itemsPerSecond;
    bool fromMean = false;
};

using RatesByName = std::map<std::string, Rates>;

std::optional<double> Counter(const benchmark::BenchmarkReporter::Run& run, const char* name) {
    auto it = run.counters.find(name);
    if (it == run.counters.end()) return std::nullopt;
    return it->second.value;
}

void Note(RatesByName& rates, const benchmark::BenchmarkReporter::Run& run) {
    using Run = benchmark::BenchmarkReporter::Run;
    if (run.error_occurred) return;
    bool isMean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
    if (run.run_type == Run::RT_Aggregate && !isMean) return;
    // Without repetitions each benchmark has one iteration run; with them, the mean
    // replaces whichever single repetition was noted.
    Rates& noted = rates[run.run_name.str()];
    if (noted.fromMean && !isMean) return;
    noted = {Counter(run, "bytes_per_second"), Counter(run, "items_per_second"), isMean};
}

// bytes_per_second when both set it, else items_per_second; nothing without a common one.
std::optional<double> RatioOf(const Rates& a, const Rates& b) {
    bool bytes = a.bytesPerSecond && b.bytesPerSecond;
    std::optional<double> top = bytes ? a.bytesPerSecond : a.itemsPerSecond;
    std::optional<double> bottom = bytes ? b.bytesPerSecond : b.itemsPerSecond;
    if (!top || !bottom || *bottom <= 0.0) return std::nullopt;
    return *top / *bottom;
}

// Shows the usual report through the display reporter the flags ask for (the console
// one unless --benchmark_format says otherwise) and notes each benchmark's rates.
class DisplayAndNote final : public benchmark::BenchmarkReporter {
public:
    // The library keeps its default display reporter for the whole process; we only
    // borrow it.
    DisplayAndNote() : m_display(benchmark::CreateDefaultDisplayReporter()) {}

    bool ReportContext(const Context& context) override { return m_display->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        m_display->ReportRuns(runs);
        for (const auto& run : runs) Note(m_rates, run);
    }
    void Finalize() override { m_display->Finalize(); }

    [[nodiscard]] const RatesByName& rates() const { return m_rates; }
    [[nodiscard]] std::ostream& out() const { return m_display->GetOutputStream(); }

private:
    benchmark::BenchmarkReporter* m_display;
    RatesByName m_rates;
};

// Notes the rates of the runs of one round and shows nothing.
class NoteOnly final : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) Note(m_rates, run);
    }

    [[nodiscard]] const RatesByName& rates() const { return m_rates; }

private:
    RatesByName m_rates;
};

// A filter that matches the benchmark named `name` and nothing else.
std::string ExactFilter(const std::string& name) {
    std::string filter = "^";
    for (char c : name) {
        if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) filter += '\\';
        filter += c;
    }
    return filter + "$";
}

std::optional<Rates> RunAlone(const std::string& name) {
    NoteOnly collector;
    benchmark::RunSpecifiedBenchmarks(&collector, ExactFilter(name));
    auto found = collector.rates().find(name);
    if (found == collector.rates().end()) return std::nullopt;
    return found->second;
}

void PrintLine(std::ostream& out, const std::string& label, std::string_view result) {
    out << "ratio " << label << ": " << result << '\n';
}

// A line of rounds: their median with the lowest and highest beside it, against the goal.
void PrintRounds(std::ostream& out, const std::string& label, double goal, std::vector<double> rounds) {
    std::ranges::sort(rounds);
    std::size_t middle = rounds.size() / 2;
    double median = rounds.size() % 2 ? rounds[middle] : (rounds[middle - 1] + rounds[middle]) / 2;
    char text[128];
    std::snprintf(text, sizeof text, "%.2f (%.2f\u2013%.2f) (goal >= %.2f) %s", median, rounds.front(), rounds.back(),
                  goal, median >= goal ? "ok" : "BELOW GOAL");
    PrintLine(out, label, text);
    out.flush();
}

// The pair's rounds, ours then the peer each time, and its line; the rounds, or nothing
// when one failed.
std::optional<std::vector<double>> MeasureAndPrint(std::ostream& out, const RatioGoal& ratio) {
    std::vector<double> rounds;
    for (int round = 0; round < ROUNDS; ++round) {
        std::optional<Rates> ours = RunAlone(ratio.numerator);
        std::optional<Rates> peer = RunAlone(ratio.denominator);
        if (!ours || !peer) {
            PrintLine(out, ratio.label, "n/a (a round failed to run)");
            return std::nullopt;
        }
        std::optional<double> value = RatioOf(*ours, *peer);
        if (!value) {
            PrintLine(out, ratio.label, "n/a (no common bytes_per_second or items_per_second)");
            return std::nullopt;
        }
        rounds.push_back(*value);
    }
    PrintRounds(out, ratio.label, ratio.goal, rounds);
    return rounds;
}

// The mean's line from its members' rounds: the r-th round of every member makes the
// r-th mean, so each mean is of ratios measured alike; a member without rounds makes
// the line n/a, and a mean none of whose members ran is left out.
void PrintMean(std::ostream& out, const RatioMean& mean, const RoundsByLabel& measured) {
    std::vector<double> means(ROUNDS, 0.0);
    std::size_t found = 0;
    std::string missing;
    for (const std::string& member : mean.members) {
        auto it = measured.find(member);
        if (it == measured.end()) {
            missing = member;
            continue;
        }
        ++found;
        for (int round = 0; round < ROUNDS; ++round) means[round] += it->second[round] / mean.members.size();
    }
    if (found == 0) return;
    if (!missing.empty()) return PrintLine(out, mean.label, "n/a (" + missing + " did not run)");
    PrintRounds(out, mean.label, mean.goal, means);
}

}  // namespace

RatioRegistrar::RatioRegistrar(std::string label, std::string numerator, std::string denominator, double goal) {
    Registry().push_back({std::move(label), std::move(numerator), std::move(denominator), goal});
}

RatioMeanRegistrar::RatioMeanRegistrar(std::string label, double goal, std::vector<std::string> members) {
    MeanRegistry().push_back({std::move(label), goal, std::move(members)});
}

int RunBenchmarksWithRatios(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    DisplayAndNote report;
    benchmark::RunSpecifiedBenchmarks(&report, benchmark::GetBenchmarkFilter());
    RoundsByLabel measured;
    for (const auto& ratio : Registry()) {
        bool ours = report.rates().contains(ratio.numerator);
        bool peer = report.rates().contains(ratio.denominator);
        // A pair filtered out as a whole is not this run's business.
        if (!ours && !peer) continue;
        if (!ours || !peer) {
            PrintLine(report.out(), ratio.label,
                      "n/a (" + (ours ? ratio.denominator : ratio.numerator) + " did not run)");
            continue;
        }
        if (auto rounds = MeasureAndPrint(report.out(), ratio)) measured[ratio.label] = std::move(*rounds);
    }
    for (const auto& mean : MeanRegistry()) PrintMean(report.out(), mean, measured);
    benchmark::Shutdown();
    return 0;
}

}  // namespace moon::bench
