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

std::vector<RatioGoal>& Registry() {
    static std::vector<RatioGoal> ratios;
    return ratios;
}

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

void PrintLine(std::ostream& out, const RatioGoal& ratio, std::string_view result) {
    out << "ratio " << ratio.label << ": " << result << '\n';
}

// The pair's rounds, ours then the peer each time, and its line: the median with the
// lowest and highest round beside it.
void MeasureAndPrint(std::ostream& out, const RatioGoal& ratio) {
    std::vector<double> rounds;
    for (int round = 0; round < ROUNDS; ++round) {
        std::optional<Rates> ours = RunAlone(ratio.numerator);
        std::optional<Rates> peer = RunAlone(ratio.denominator);
        if (!ours || !peer) return PrintLine(out, ratio, "n/a (a round failed to run)");
        std::optional<double> value = RatioOf(*ours, *peer);
        if (!value) return PrintLine(out, ratio, "n/a (no common bytes_per_second or items_per_second)");
        rounds.push_back(*value);
    }
    std::ranges::sort(rounds);
    std::size_t middle = rounds.size() / 2;
    double median = rounds.size() % 2 ? rounds[middle] : (rounds[middle - 1] + rounds[middle]) / 2;
    char text[128];
    std::snprintf(text, sizeof text, "%.2f (%.2f\u2013%.2f) (goal >= %.2f) %s", median, rounds.front(), rounds.back(),
                  ratio.goal, median >= ratio.goal ? "ok" : "BELOW GOAL");
    PrintLine(out, ratio, text);
    out.flush();
}

}  // namespace

RatioRegistrar::RatioRegistrar(std::string label, std::string numerator, std::string denominator, double goal) {
    Registry().push_back({std::move(label), std::move(numerator), std::move(denominator), goal});
}

int RunBenchmarksWithRatios(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    DisplayAndNote report;
    benchmark::RunSpecifiedBenchmarks(&report, benchmark::GetBenchmarkFilter());
    for (const auto& ratio : Registry()) {
        bool ours = report.rates().contains(ratio.numerator);
        bool peer = report.rates().contains(ratio.denominator);
        // A pair filtered out as a whole is not this run's business.
        if (!ours && !peer) continue;
        if (!ours || !peer) {
            PrintLine(report.out(), ratio, "n/a (" + (ours ? ratio.denominator : ratio.numerator) + " did not run)");
            continue;
        }
        MeasureAndPrint(report.out(), ratio);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace moon::bench
