// CRC-32 of download-sized buffers: ours (FirstUtil::CRC32) against libdeflate, which it
// is built on, and zlib, the checksum's home. Ours should cost no more than the call
// into libdeflate; zlib shows what a plain table implementation gives.
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include "common/FirstUtil.h"
#include "support/Ratio.h"

namespace {

constexpr std::int64_t ONE_MIB = 1 << 20;
constexpr std::int64_t SIXTY_FOUR_MIB = 64 << 20;

// Seeded random bytes, enough for the largest run; smaller runs take a prefix.
const std::uint8_t* RandomBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> data(SIXTY_FOUR_MIB);
        std::mt19937 random(42);
        for (auto& b : data) b = static_cast<std::uint8_t>(random());
        return data;
    }();
    return bytes.data();
}

template <class Checksum>
void RunChecksum(benchmark::State& state, Checksum checksum) {
    const auto size = state.range(0);
    const std::uint8_t* data = RandomBytes();
    for (auto _ : state) benchmark::DoNotOptimize(checksum(data, static_cast<std::size_t>(size)));
    state.SetBytesProcessed(state.iterations() * size);
}

void BM_Crc32Ours(benchmark::State& state) {
    RunChecksum(state, [](const std::uint8_t* data, std::size_t size) {
        return moon::FirstUtil::CRC32({data, size});
    });
}

void BM_Crc32Libdeflate(benchmark::State& state) {
    RunChecksum(state, [](const std::uint8_t* data, std::size_t size) { return libdeflate_crc32(0, data, size); });
}

void BM_Crc32Zlib(benchmark::State& state) {
    RunChecksum(state, [](const std::uint8_t* data, std::size_t size) {
        return crc32_z(crc32_z(0, nullptr, 0), data, size);
    });
}

BENCHMARK(BM_Crc32Ours)->Arg(ONE_MIB)->Arg(SIXTY_FOUR_MIB);
BENCHMARK(BM_Crc32Libdeflate)->Arg(ONE_MIB)->Arg(SIXTY_FOUR_MIB);
BENCHMARK(BM_Crc32Zlib)->Arg(ONE_MIB)->Arg(SIXTY_FOUR_MIB);

MOON_BENCH_RATIO("crc32 ours/libdeflate (1 MiB)", "BM_Crc32Ours/1048576", "BM_Crc32Libdeflate/1048576", 0.9);
MOON_BENCH_RATIO("crc32 ours/libdeflate (64 MiB)", "BM_Crc32Ours/67108864", "BM_Crc32Libdeflate/67108864", 0.9);

}  // namespace
