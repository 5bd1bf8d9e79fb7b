// The content server streaming a 64 MiB file from disk, against the same library and
// client answering the same bytes from memory in one piece: what the server's chunked
// reads and bookkeeping cost on top of the loopback transfer itself.
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include "content-server/ContentServer.h"
#include "engine/Console.h"
#include "support/Ratio.h"

namespace {

constexpr std::size_t FILE_SIZE = 64 * 1024 * 1024;

// A temporary content root holding one file of FILE_SIZE bytes, removed after the run.
class ContentSandbox {
public:
    ContentSandbox() {
        // mkdtemp overwrites the X's in place, so the pattern has to be a writable string. On
        // failure m_root stays empty, which the destructor and BM_ContentServerFile both test for.
        std::string pattern = (std::filesystem::temp_directory_path() / "moon-contentbench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        m_root = pattern;
        m_bytes.resize(FILE_SIZE);
        // The fixed seed gives both benchmarks the same bytes, although each builds its own
        // sandbox.
        std::mt19937 random(7);
        for (auto& byte : m_bytes) byte = static_cast<char>(random());
        std::ofstream out(m_root / "big.bin", std::ios::binary);
        out.write(m_bytes.data(), static_cast<std::streamsize>(m_bytes.size()));
    }
    ~ContentSandbox() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!m_root.empty()) std::filesystem::remove_all(m_root, ec);
    }
    // A copy would share m_root, and the first of the two destroyed would delete the directory
    // under the other.
    ContentSandbox(const ContentSandbox&) = delete;
    ContentSandbox& operator=(const ContentSandbox&) = delete;

    [[nodiscard]] const std::filesystem::path& root() const { return m_root; }
    [[nodiscard]] const std::string& bytes() const { return m_bytes; }

private:
    std::filesystem::path m_root;
    std::string m_bytes;
};

// Fetches `path` once per iteration, counting the body without keeping it.
void FetchLoop(benchmark::State& state, int port, const std::string& path) {
    httplib::Client client(moon::tools::ContentServer::HOST, port);
    // One connection serves all iterations, so connecting is not paid for in each transfer.
    client.set_keep_alive(true);
    for (auto _ : state) {
        std::size_t received = 0;
        auto answer = client.Get(path, [&](const char*, std::size_t size) {
            received += size;
            return true;
        });
        // The status code is not looked at: an error page is caught because its length differs
        // from FILE_SIZE.
        if (!answer || received != FILE_SIZE) {
            state.SkipWithError("short or failed transfer");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FILE_SIZE));
}

void BM_ContentServerFile(benchmark::State& state) {
    moon::Console::SetEcho(false);
    // Declared before the server, so it is destroyed after it and the directory outlives the
    // serving.
    ContentSandbox sandbox;
    moon::tools::ContentServer server({.root = sandbox.root()});
    auto port = server.Start();
    if (sandbox.root().empty() || !port) {
        state.SkipWithError("cannot start the content server");
        return;
    }
    FetchLoop(state, *port, "/cdnres/big.bin");
}
// The client thread mostly waits on the server, so wall time is measured, not its CPU time.
BENCHMARK(BM_ContentServerFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemoryAnswer(benchmark::State& state) {
    ContentSandbox sandbox;
    httplib::Server server;
    server.Get("/big.bin", [&](const httplib::Request&, httplib::Response& response) {
        // The provider runs on the server's threads and reads the sandbox by reference. It is
        // asked from offset 0 for all 67,108,864 bytes and hands them over in a single write.
        response.set_content_provider(FILE_SIZE, "application/octet-stream",
                                      [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                          return sink.write(sandbox.bytes().data() + offset, length);
                                      });
    });
    // Binding first makes the port known before the blocking listen moves to its own thread.
    int port = server.bind_to_any_port(moon::tools::ContentServer::HOST);
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    FetchLoop(state, port, "/big.bin");
    // FetchLoop reports failure by returning, so this is reached either way. Stopping ends the
    // listen call, without which join would wait forever.
    server.stop();
    serving.join();
}
BENCHMARK(BM_MemoryAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();

// UseRealTime appends "/real_time" to the registered names, so the names here must carry it too.
MOON_BENCH_RATIO("content_server_file/memory_answer (64 MiB)", "BM_ContentServerFile/real_time",
                 "BM_MemoryAnswer/real_time", 0.8);

}  // namespace
