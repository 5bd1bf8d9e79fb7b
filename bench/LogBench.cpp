// Log::Debug with the day's file open, against the least any logger must do for the same
// line: one fwrite and one fflush into a file in the same directory. The console echo
// is off, as in a headless run, so the numbers are the logger's own work.
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "common/GameDefine.h"
#include "common/Log.h"
#include "engine/Console.h"
#include "engine/Paths.h"
#include "support/Ratio.h"

namespace {

constexpr const char* TEXT = "LoadAsset ok: Android/ui/panel_123.ab";

// A fresh persistent data path for one benchmark run, removed with its log files after.
class LogSandbox {
public:
    LogSandbox() {
        std::string pattern = (std::filesystem::temp_directory_path() / "moon-logbench-XXXXXX").string();
        if (mkdtemp(pattern.data())) m_root = pattern;
        moon::Paths::SetPersistentDataPath(m_root.string());
        moon::Console::SetEcho(false);
        moon::Log::Reset();
        // The cap would stop file writes after 10 MiB and flatter the numbers.
        moon::Log::LOG_FILE_MAXSIZE = std::numeric_limits<std::int64_t>::max();
        moon::GameDefine::isShowLog = true;
    }
    ~LogSandbox() {
        moon::Log::Reset();
        std::error_code ec;
        if (!m_root.empty()) std::filesystem::remove_all(m_root, ec);
    }
    LogSandbox(const LogSandbox&) = delete;
    LogSandbox& operator=(const LogSandbox&) = delete;

    [[nodiscard]] bool ok() const { return !m_root.empty() && moon::Log::OpenLogFileStream(); }
    [[nodiscard]] std::filesystem::path logDir() const { return m_root / "log"; }

private:
    std::filesystem::path m_root;
};

void BM_LogDebug(benchmark::State& state) {
    LogSandbox sandbox;
    if (!sandbox.ok()) {
        state.SkipWithError("cannot open the log file");
        return;
    }
    for (auto _ : state) moon::Log::Debug(TEXT);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogDebug);

// The same line with one argument to fill: what most call sites pay.
void BM_LogDebugFormatted(benchmark::State& state) {
    LogSandbox sandbox;
    if (!sandbox.ok()) {
        state.SkipWithError("cannot open the log file");
        return;
    }
    for (auto _ : state) moon::Log::Debug("LoadAsset ok: {0}", "Android/ui/panel_123.ab");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogDebugFormatted);

void BM_FwriteFlush(benchmark::State& state) {
    LogSandbox sandbox;
    std::FILE* file = sandbox.ok() ? std::fopen((sandbox.logDir() / "plain.txt").c_str(), "ab") : nullptr;
    if (!file) {
        state.SkipWithError("cannot open the plain file");
        return;
    }
    const std::string line = std::string("14:03:27\t#") + TEXT + "\n";
    for (auto _ : state) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fflush(file);
    }
    std::fclose(file);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FwriteFlush);

MOON_BENCH_RATIO("log_debug/fwrite_fflush (lines/s)", "BM_LogDebug", "BM_FwriteFlush", 0.7);

}  // namespace
