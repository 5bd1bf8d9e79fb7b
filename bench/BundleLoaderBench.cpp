// The loader's slots at full load: 2,000 bundle requests, each with two or three of 40
// shared dependencies, from bundles in a temporary out dir, frames stepped back to
// back (a client at --fps 0). Five loads run at a time; while requests wait, every
// frame should find all five slots busy (a load that ends hands its slot to the next
// request in the same frame). The ratio is the slots found busy per frame, over those
// frames, against five; the frames used and the bundles opened per second are shown
// beside it. At --fps 0 a frame is far shorter than a bundle open on the worker, so
// completions per frame are not the measure: the opens are.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "assets/ResourceManager.h"
#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "engine/AssetBundleBuilder.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/Paths.h"
#include "support/Ratio.h"

namespace {

using namespace moon;

constexpr int REQUESTS = 2000;
constexpr int SHARED = 40;

std::string MainName(int i) { return "ui/panel_" + std::to_string(i) + ".ab"; }
std::string SharedName(int i) { return "common/shared_" + std::to_string(i) + ".ab"; }

// Every bundle in a temporary out dir, removed at the end of the run, with the downloaded
// list and the manifest.
struct Content {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("moon-loader-bench-" + std::to_string(::getpid()));
    std::string list;
    std::vector<ManifestBundle> manifest;

    ~Content() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void Fill(Content& content) {
    auto write = [&](const std::string& name, const std::vector<std::string>& dependencies) {
        AssetBundleBuilder builder;
        (void)builder.AddText(std::filesystem::path(name).stem().string(), std::string(2048, 'x') + name);
        Bytes bytes = *builder.Write();
        std::filesystem::path file = content.dir / "out" / "Android" / name;
        std::filesystem::create_directories(file.parent_path());
        FirstUtil::WriteAllBytes(file.string(), bytes);
        content.list += "Android/" + name + "\t" + FirstUtil::Crc32(AsText(bytes)) + "\t2\n";
        content.manifest.push_back({name, dependencies});
    };
    for (int i = 0; i < SHARED; ++i) write(SharedName(i), {});
    for (int i = 0; i < REQUESTS; ++i) {
        std::vector<std::string> dependencies = {SharedName(i % SHARED), SharedName((i * 7 + 3) % SHARED)};
        if (i % 2 == 0) dependencies.push_back(SharedName((i * 13 + 5) % SHARED));
        std::sort(dependencies.begin(), dependencies.end());
        dependencies.erase(std::unique(dependencies.begin(), dependencies.end()), dependencies.end());
        write(MainName(i), dependencies);
    }
}

const Content& SharedContent() {
    static Content content;
    static const bool filled = (Fill(content), true);
    (void)filled;
    return content;
}

void BM_LoaderFrames(benchmark::State& state) {
    Console::SetEcho(std::getenv("MOON_BENCH_ECHO") != nullptr);
    const Content& content = SharedContent();
    for (auto _ : state) {
        Paths::SetPersistentDataPath(content.dir.string() + "/");
        Engine engine;
        FileDicPtr sd;
        FirstResource::_ReadFileList(sd, content.list);
        ResourceManager& manager = *ResourceManager::Instance();
        manager.InitFileDic(nullptr, sd.get(), nullptr, nullptr);
        AssetBundleBuilder builder;
        (void)builder.AddManifest("AssetBundleManifest", content.manifest);
        manager.abDepenceInfos = (*AssetBundle::LoadFromMemory(*builder.Write()))
                                     ->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
        // The start-up's own requests (settings, manifest, common loads) finish first.
        for (int i = 0; i < 10 && ResourceManager::currentLoadNum > 0; ++i) engine.Step(0);
        int answered = 0;
        for (int i = 0; i < REQUESTS; ++i) {
            manager.LoadAsset(MainName(i), LoadAssetFinish([&](const LoadedObject&, const auto&) { ++answered; }), 1);
        }
        int frames = 0;
        double busy = 0, waitingFrames = 0;
        auto started = std::chrono::steady_clock::now();
        auto deadline = started + std::chrono::seconds(60);
        while (answered < REQUESTS && std::chrono::steady_clock::now() < deadline) {
            engine.Step(0);
            ++frames;
            if (!manager.LoadWaitingList.empty()) {
                busy += ResourceManager::currentLoadNum;
                ++waitingFrames;
            }
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (answered < REQUESTS) state.SkipWithError("the requests did not finish within a minute");
        // Manual time is frames with requests waiting: the rate is busy slots per such frame.
        state.SetIterationTime(waitingFrames > 0 ? waitingFrames : 1);
        state.counters["busy_slots"] += busy;
        state.counters["frames"] = frames;
        state.counters["bundles_per_s"] = (REQUESTS + SHARED) / seconds;
        ResourceManager::Reset();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.counters["busy_slots"]));
}
BENCHMARK(BM_LoaderFrames)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

// The limit: all five slots busy in every frame.
void BM_FiveSlotsBusy(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(1);
    state.SetItemsProcessed(state.iterations() * ResourceManager::MaxLoadWwwNum);
}
BENCHMARK(BM_FiveSlotsBusy)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

MOON_BENCH_RATIO("busy load slots per frame / five (2,000 requests, 2-3 dependencies each, --fps 0)",
                 "BM_LoaderFrames/iterations:3/manual_time", "BM_FiveSlotsBusy/iterations:3/manual_time", 0.9);

}  // namespace
