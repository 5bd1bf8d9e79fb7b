// Reading and writing a 100,000-line file list, beside the least any reader of the same
// bytes must do: find every line end (a memchr scan). Reading includes the size map, as
// the launcher's list loads do; after the first run the size map holds the keys, as it
// does when the downloaded and server lists follow the packed one.
#include <cstring>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "support/Ratio.h"

namespace {

constexpr int LINE_COUNT = 100000;

// Keys as a packer writes them: platform folder, a few content folders, numbered names;
// checksums of the names; sizes up to a few megabytes in kilobytes.
const std::string& ListText() {
    static const std::string text = [] {
        const char* folders[] = {"ui", "ui/prefabs", "lua", "effect/skill", "model/role", "scene/map", "audio/bank"};
        const char* stems[] = {"panel_", "icon_atlas_", "lua_mod_", "fx_hit_", "role_", "map_block_", "bank_"};
        std::mt19937 random(7);
        std::string list;
        list.reserve(LINE_COUNT * 56);
        for (int i = 0; i < LINE_COUNT; ++i) {
            std::size_t kind = random() % std::size(folders);
            std::string key = std::string("Android/") + folders[kind] + "/" + stems[kind] + std::to_string(i) + ".ab";
            list += key;
            list += '\t';
            list += moon::FirstUtil::Crc32(key);
            list += '\t';
            list += std::to_string(random() % 4096);
            list += '\n';
        }
        return list;
    }();
    return text;
}

void BM_FileListLineEndScan(benchmark::State& state) {
    const std::string& text = ListText();
    for (auto _ : state) {
        std::size_t lines = 0;
        const char* p = text.data();
        const char* end = p + text.size();
        while (const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
            ++lines;
            p = static_cast<const char*>(found) + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_FileListParse(benchmark::State& state) {
    const std::string& text = ListText();
    for (auto _ : state) {
        // The reader keeps the text it is given, as the launcher hands it a downloaded
        // list it has no more use for; making that text is not the reader's work.
        state.PauseTiming();
        std::string download = text;
        state.ResumeTiming();
        moon::FileDicPtr list;
        moon::FirstResource::_ReadFileList(list, std::move(download));
        benchmark::DoNotOptimize(list->size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    moon::FirstResource::Reset();
}

void BM_FileListWrite(benchmark::State& state) {
    const std::string& text = ListText();
    moon::FirstResource::Reset();
    moon::FileDicPtr list;
    moon::FirstResource::_ReadFileList(list, text);
    for (auto _ : state) {
        std::string written = moon::FirstResource::WriteFileList(*list);
        benchmark::DoNotOptimize(written.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    moon::FirstResource::Reset();
}

BENCHMARK(BM_FileListLineEndScan);
BENCHMARK(BM_FileListParse);
BENCHMARK(BM_FileListWrite);

MOON_BENCH_RATIO("file list parse/line-end scan", "BM_FileListParse", "BM_FileListLineEndScan", 0.25);
MOON_BENCH_RATIO("file list write/line-end scan", "BM_FileListWrite", "BM_FileListLineEndScan", 0.25);

}  // namespace
