// The SDK's JSON mapping against the library it is built on: reading an answer text into
// a KXResult and writing it back (fromJson + toJson), beside nlohmann-json parsing and
// dumping the same text directly. The answer has a 20-key data entity, the size of a
// login or platform-information answer. The mapping's own cost on top of the library
// is what the ratio shows.
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "sdk/core/KXResult.h"
#include "support/Ratio.h"

namespace {

const std::string& AnswerText() {
    static const std::string text = [] {
        nlohmann::ordered_json data = nlohmann::ordered_json::object();
        for (int i = 0; i < 20; ++i) {
            data["key" + std::to_string(i)] =
                i % 4 == 0 ? "player_" + std::to_string(i * 7919) : std::to_string(i * 104729);
        }
        nlohmann::ordered_json answer = {
            {"_id_", "639028656000000000_1234567"}, {"code", 1}, {"msg", "login ok"}, {"data", data}};
        return answer.dump();
    }();
    return text;
}

void BM_KXResultRoundTrip(benchmark::State& state) {
    const std::string& text = AnswerText();
    for (auto _ : state) {
        moon::KXResult result;
        result.fromJson(text);
        benchmark::DoNotOptimize(result.toJson());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_NlohmannRoundTrip(benchmark::State& state) {
    const std::string& text = AnswerText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text).dump());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_KXResultRoundTrip);
BENCHMARK(BM_NlohmannRoundTrip);

MOON_BENCH_RATIO("KXResult fromJson+toJson / nlohmann parse+dump (20-key data)", "BM_KXResultRoundTrip",
                 "BM_NlohmannRoundTrip", 0.4);

}  // namespace
