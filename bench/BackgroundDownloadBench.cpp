// The background download while the game runs: 2,000 server-only bundles (50 KiB each,
// 100 MiB) served by nginx on 127.0.0.1, fetched by StartXia(4) while the client steps
// frames at 60 fps and a Lua Update does fixed work each frame. Two ratios from one run:
//   - frames per second held while downloading, against the same client and script
//     without the download for as long, goal 0.95;
//   - files per second, against the limit of four chains that each finish at most one
//     file per frame (240 files/s at 60 fps), goal 0.9.
// Without nginx (scripts/setup-deps.sh installs it) the benchmarks report an error and
// their ratios are not printed.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "assets/ResourceManager.h"
#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "common/GameDefine.h"
#include "engine/Engine.h"
#include "engine/Paths.h"
#include "lua/LuaEnv.h"
#include "support/Ratio.h"

namespace {

using namespace moon;
using Clock = std::chrono::steady_clock;

constexpr int FILES = 2000;
constexpr std::size_t FILE_BYTES = 50 * 1024;
constexpr int CHAINS = 4;
constexpr double FPS = 60;
constexpr double FRAME_LIMIT_FILES_PER_SECOND = CHAINS * FPS;

// A fixed piece of game logic, the same every frame.
constexpr const char* UPDATE = R"(
    local state = {}
    function Update(frame)
        local sum = 0
        for i = 1, 2000 do
            state[i % 64] = (state[i % 64] or 0) + i * frame
            sum = sum + state[i % 64] % 7
        end
        return sum
    end)";

std::string Shell(const std::string& command, int& status) {
    std::string output;
    std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return output;
    char buffer[256];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) output.append(buffer, got);
    int code = pclose(pipe);
    status = WIFEXITED(code) ? WEXITSTATUS(code) : -1;
    return output;
}

// The server's root with every bundle, its list, and nginx serving it; removed at the end.
struct Origin {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("moon-xia-bench-" + std::to_string(::getpid()));
    std::string list;
    int port = 0;

    Origin() {
        for (int i = 0; i < FILES; ++i) {
            std::string key = "Android/bg/file_" + std::to_string(i) + ".ab";
            std::string bytes(FILE_BYTES, static_cast<char>('a' + i % 26));
            bytes.replace(0, key.size(), key);
            std::filesystem::path file = dir / "root" / key;
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << bytes;
            list += key + "\t" + FirstUtil::Crc32(bytes) + "\t" + std::to_string(FILE_BYTES / 1024) + "\n";
        }
        int status = -1;
        std::string out = Shell("'" MOON_NGINX_ORIGIN_SCRIPT "' start '" + (dir / "root").string() + "' '" +
                                    (dir / "nginx").string() + "'",
                                status);
        if (status == 0) port = std::stoi(out);
    }
    ~Origin() {
        int status = -1;
        Shell("'" MOON_NGINX_ORIGIN_SCRIPT "' stop '" + (dir / "nginx").string() + "'", status);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

struct RunResult {
    int frames = 0;
    int files = 0;
    double seconds = 0;
};

// Steps frames at 60 fps with the script's Update until `done` or `limit` seconds.
template <class Done>
RunResult StepAt60(Engine& engine, LuaEnv& env, double limit, const Done& done) {
    auto update = env.Global<double(int)>("Update");
    const auto frame = std::chrono::duration<double>(1.0 / FPS);
    const auto start = Clock::now();
    auto next = start;
    RunResult result;
    while (!done() && std::chrono::duration<double>(Clock::now() - start).count() < limit) {
        engine.Step(1.0 / FPS);
        benchmark::DoNotOptimize(update(result.frames));
        ++result.frames;
        next += std::chrono::duration_cast<Clock::duration>(frame);
        std::this_thread::sleep_until(next);
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

RunResult g_download;

void BM_BackgroundDownload(benchmark::State& state) {
    static Origin origin;
    if (origin.port == 0) {
        state.SkipWithError("nginx is not available");
        return;
    }
    for (auto _ : state) {
        std::filesystem::path data = origin.dir / "data";
        std::filesystem::remove_all(data);
        Paths::SetPersistentDataPath(data.string() + "/");
        GameDefine::LoadRootPath = "http://127.0.0.1:" + std::to_string(origin.port) + "/cdnres/";
        FirstUtil::LoadRootPathBakHost = "http://127.0.0.1:" + std::to_string(origin.port) + "/cdnres-bak/";
        Engine engine;
        LuaEnv env;
        if (!env.DoString(UPDATE, "bench")) std::abort();
        FileDicPtr sd, ser;
        FirstResource::_ReadFileList(sd, "");
        FirstResource::_ReadFileList(ser, origin.list);
        ResourceManager& manager = *ResourceManager::Instance();
        manager.InitFileDic(nullptr, sd.get(), ser.get(), nullptr);
        manager.StartXia(CHAINS);
        g_download = StepAt60(engine, env, 120, [&] { return manager.updateInfo.CurrCount >= FILES; });
        g_download.files = manager.updateInfo.CurrCount;
        state.SetIterationTime(g_download.seconds);
        ResourceManager::Reset();
        FirstResource::Reset();
    }
    state.counters["files"] = g_download.files;
    state.counters["fps"] = g_download.frames / g_download.seconds;
    state.SetItemsProcessed(g_download.files);
}
BENCHMARK(BM_BackgroundDownload)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The frames of the download run, as a rate.
void BM_FramesDuringDownload(benchmark::State& state) {
    if (g_download.frames == 0) {
        state.SkipWithError("the download did not run");
        return;
    }
    for (auto _ : state) state.SetIterationTime(g_download.seconds);
    state.SetItemsProcessed(g_download.frames);
}
BENCHMARK(BM_FramesDuringDownload)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The same client and script for as long as the download took.
void BM_FramesWithoutDownload(benchmark::State& state) {
    if (g_download.frames == 0) {
        state.SkipWithError("the download did not run");
        return;
    }
    RunResult run;
    for (auto _ : state) {
        Engine engine;
        LuaEnv env;
        if (!env.DoString(UPDATE, "bench")) std::abort();
        run = StepAt60(engine, env, g_download.seconds, [] { return false; });
        state.SetIterationTime(run.seconds);
    }
    state.SetItemsProcessed(run.frames);
}
BENCHMARK(BM_FramesWithoutDownload)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_FourChainsAt60Fps(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(1);
    state.SetItemsProcessed(static_cast<std::int64_t>(FRAME_LIMIT_FILES_PER_SECOND));
}
BENCHMARK(BM_FourChainsAt60Fps)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

MOON_BENCH_RATIO("frames per second held during the background download (2,000 files, StartXia(4), 60 fps)",
                 "BM_FramesDuringDownload/iterations:1/manual_time",
                 "BM_FramesWithoutDownload/iterations:1/manual_time", 0.95);
MOON_BENCH_RATIO("background files per second / four chains at one file per frame (240 files/s)",
                 "BM_BackgroundDownload/iterations:1/manual_time", "BM_FourChainsAt60Fps/iterations:1/manual_time",
                 0.9);

}  // namespace
