#include "support/Ratio.h"

#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

#include <benchmark/benchmark.h>

namespace moon::bench {

namespace {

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

std::optional<double> Counter(const benchmark::BenchmarkReporter::Run& run, const char* name) {
    auto it = run.counters.find(name);
    if (it == run.counters.end()) return std::nullopt;
    return it->second.value;
}

// Shows the usual report through the display reporter the flags ask for (the console
// one unless --benchmark_format says otherwise), notes each benchmark's rates, and
// prints the ratio lines once everything has run.
class RatioReporter final : public benchmark::BenchmarkReporter {
public:
    // The library keeps its default display reporter for the whole process; we only
    // borrow it.
    RatioReporter() : m_display(benchmark::CreateDefaultDisplayReporter()) {}

    bool ReportContext(const Context& context) override { return m_display->ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override {
        m_display->ReportRuns(runs);
        for (const auto& run : runs) Note(run);
    }

    void Finalize() override {
        m_display->Finalize();
        auto& out = m_display->GetOutputStream();
        for (const auto& ratio : Registry()) PrintRatio(out, ratio);
        out.flush();
    }

private:
    void Note(const Run& run) {
        if (run.error_occurred) return;
        bool isMean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
        if (run.run_type == Run::RT_Aggregate && !isMean) return;
        // Without repetitions each benchmark has one iteration run; with them, the mean
        // replaces whichever single repetition was noted.
        Rates& rates = m_rates[run.run_name.str()];
        if (rates.fromMean && !isMean) return;
        rates = {Counter(run, "bytes_per_second"), Counter(run, "items_per_second"), isMean};
    }

    void PrintRatio(std::ostream& out, const RatioGoal& ratio) const {
        auto numerator = m_rates.find(ratio.numerator);
        auto denominator = m_rates.find(ratio.denominator);
        // A pair filtered out as a whole is not this run's business.
        if (numerator == m_rates.end() && denominator == m_rates.end()) return;
        out << "ratio " << ratio.label << ": ";
        if (numerator == m_rates.end() || denominator == m_rates.end()) {
            out << "n/a (" << (numerator == m_rates.end() ? ratio.numerator : ratio.denominator)
                << " did not run)\n";
            return;
        }
        const Rates& a = numerator->second;
        const Rates& b = denominator->second;
        std::optional<double> top = a.bytesPerSecond && b.bytesPerSecond ? a.bytesPerSecond : a.itemsPerSecond;
        std::optional<double> bottom = a.bytesPerSecond && b.bytesPerSecond ? b.bytesPerSecond : b.itemsPerSecond;
        if (!top || !bottom || *bottom <= 0.0) {
            out << "n/a (no common bytes_per_second or items_per_second)\n";
            return;
        }
        double value = *top / *bottom;
        char text[96];
        std::snprintf(text, sizeof text, "%.2f (goal >= %.2f) %s", value, ratio.goal,
                      value >= ratio.goal ? "ok" : "BELOW GOAL");
        out << text << '\n';
    }

    benchmark::BenchmarkReporter* m_display;
    std::map<std::string, Rates> m_rates;
};

}  // namespace

RatioRegistrar::RatioRegistrar(std::string label, std::string numerator, std::string denominator, double goal) {
    Registry().push_back({std::move(label), std::move(numerator), std::move(denominator), goal});
}

int RunBenchmarksWithRatios(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace moon::bench
