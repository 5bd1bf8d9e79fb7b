// Web request throughput against the content server on 127.0.0.1: 1,000 files of
// 64 KiB and 20 files of 8 MiB, five requests in flight, with Engine::Step running
// unthrottled, beside Debian's curl fetching the same URLs with --parallel-max 5.
// CPU time is the whole process's (the transfer thread included); curl's is its own
// and not in its row.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "content-server/ContentServer.h"
#include "engine/Engine.h"
#include "engine/WebRequest.h"
#include "support/Ratio.h"

namespace moon {
namespace {

// Sizes the engine's slot array and curl's --parallel-max alike, so a change here keeps both sides
// at the same concurrency.
constexpr int IN_FLIGHT = 5;

// One workload for both fetchers. urls holds names relative to the root after Write and full URLs
// after Finish; bytes is the payload of one pass, for the large set 20 * 8,388,608 = 167,772,160.
struct FetchSet {
    std::vector<std::string> urls;
    std::uint64_t bytes = 0;
    std::filesystem::path curlConfig;
};

// The content, the server and the two URL sets, made once for the whole run.
class Content {
public:
    // The process id in the directory name keeps two runs at the same time out of each other's
    // files.
    Content() : m_root(std::filesystem::temp_directory_path() / ("moonframe-webfetch-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(m_root / "small");
        std::filesystem::create_directories(m_root / "large");
        // The fixed seed gives the same contents on every run. Both sets draw from this one
        // generator, so swapping the two Write calls would change the bytes.
        std::mt19937 random(20261223);
        small = Write("small", 1000, 64 * 1024, random);
        large = Write("large", 20, 8 * 1024 * 1024, random);
        m_server = std::make_unique<tools::ContentServer>(tools::ContentServerOptions{.root = m_root});
        auto started = m_server->Start();
        if (!started) std::abort();
        // Finish takes the address from the running server, so it comes after Start.
        Finish(small, "small");
        Finish(large, "large");
    }
    // The server goes first, so that nothing is serving the tree while it is deleted. The
    // error_code overload keeps a failed removal from throwing out of the destructor.
    ~Content() {
        m_server.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    FetchSet small, large;

private:
    FetchSet Write(const std::string& folder, int count, std::size_t size, std::mt19937& random) {
        FetchSet set;
        std::string bytes(size, '\0');
        for (int i = 0; i < count; ++i) {
            for (auto& b : bytes) b = static_cast<char>(random());
            auto name = folder + "/f" + std::to_string(i) + ".bin";
            // The temporary stream closes at the end of this statement, so the file is complete
            // before the next one is made.
            std::ofstream(m_root / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
            set.urls.push_back(name);
            set.bytes += size;
        }
        return set;
    }
    // Turns the relative names into URLs in place and writes curl one url/output pair per file,
    // the bodies discarded. Call it once per set: a second call would put the server's address in
    // front twice.
    void Finish(FetchSet& set, const std::string& name) {
        set.curlConfig = m_root / (name + ".curl");
        std::ofstream config(set.curlConfig);
        for (auto& url : set.urls) {
            url = m_server->mainUrl() + url;
            config << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
        }
    }

    std::filesystem::path m_root;
    std::unique_ptr<tools::ContentServer> m_server;
};

Content& SharedContent() {
    // Built by the first benchmark that asks for it. The callers evaluate it as an argument,
    // before the timed loop starts, so writing the files is not measured.
    static Content content;
    return content;
}

// Fetches every URL with five requests in flight, stepping the engine back to back.
bool FetchWithEngine(const FetchSet& set) {
    // A new engine for each pass, so its construction and teardown count in the time. The slots
    // are declared after it and are therefore destroyed before it, also on the early return.
    Engine engine;
    std::array<std::unique_ptr<WebRequest>, IN_FLIGHT> slots;
    std::size_t next = 0, finished = 0;
    while (finished < set.urls.size()) {
        for (auto& slot : slots) {
            if (slot && slot->isDone()) {
                if (slot->result() != WebRequestResult::Success) return false;
                slot.reset();
                ++finished;
            }
            // A slot emptied just above is refilled in the same pass, which keeps five requests
            // going until the URLs run out. With 20 URLs the first pass sends 0 to 4 and leaves
            // next at 5.
            if (!slot && next < set.urls.size()) {
                slot = WebRequest::Get(set.urls[next++]);
                slot->Send();
            }
        }
        engine.Step(0);
    }
    return true;
}

// One benchmark iteration is the whole set, not one file.
void RunOurs(benchmark::State& state, const FetchSet& set) {
    for (auto _ : state) {
        if (!FetchWithEngine(set)) {
            state.SkipWithError("a request failed");
            return;
        }
    }
    // Ten iterations of the large set report 1,677,721,600 bytes. The ratio lines divide these
    // byte rates, since both sides set them.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.bytes));
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations() * set.urls.size()),
                                                   benchmark::Counter::kIsRate);
}

void RunCurl(benchmark::State& state, const FetchSet& set) {
    // The quotes keep a temporary path with spaces as one shell word, and --fail turns an HTTP
    // error status into a failure.
    std::string command = "curl --silent --no-progress-meter --fail --parallel --parallel-max " + std::to_string(IN_FLIGHT) +
                          " --config '" + set.curlConfig.string() + "'";
    for (auto _ : state) {
        // system waits for the shell and curl to end, so starting the process is part of the
        // measured time. A missing curl also ends here, as a nonzero status from the shell.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed (is Debian's curl installed?)");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.bytes));
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations() * set.urls.size()),
                                                   benchmark::Counter::kIsRate);
}

void BM_OursLarge(benchmark::State& state) { RunOurs(state, SharedContent().large); }
void BM_CurlLarge(benchmark::State& state) { RunCurl(state, SharedContent().large); }
void BM_OursSmall(benchmark::State& state) { RunOurs(state, SharedContent().small); }
void BM_CurlSmall(benchmark::State& state) { RunCurl(state, SharedContent().small); }

// Iterations, MeasureProcessCPUTime and UseRealTime each add a part to the reported name. The
// ratio declarations below spell those names out, so change both together.
BENCHMARK(BM_OursLarge)->Unit(benchmark::kMillisecond)->Iterations(10)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_CurlLarge)->Unit(benchmark::kMillisecond)->Iterations(10)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_OursSmall)->Unit(benchmark::kMillisecond)->Iterations(10)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_CurlSmall)->Unit(benchmark::kMillisecond)->Iterations(10)->MeasureProcessCPUTime()->UseRealTime();

MOON_BENCH_RATIO("web fetch 20 x 8 MiB, ours/curl", "BM_OursLarge/iterations:10/process_time/real_time",
                 "BM_CurlLarge/iterations:10/process_time/real_time", 0.8);
// With a goal of 0.0 any measured ratio prints as ok; the line only informs.
MOON_BENCH_RATIO("web fetch 1000 x 64 KiB, ours/curl (informative)", "BM_OursSmall/iterations:10/process_time/real_time",
                 "BM_CurlSmall/iterations:10/process_time/real_time", 0.0);

}  // namespace
}  // namespace moon
