// Taking every asset of a 64 MiB bundle file of mixed content (compressible text and
// pictures, incompressible bytes and pictures, and a few hundred small texts), against
// the physical limit of the same work: reading the file with read(2) and
// LZ4-decompressing its blocks (copying its raw ones) into output buffers, with no
// bundle, no checks and no asset objects. Ours opens the file (maps it, checks the
// TOC), takes every asset (decompresses, decodes, makes its object) and unloads the
// bundle, all inside the timed loop. Both rates count the assets' full bytes.
//
// Two pairs, because where the output memory comes from costs more than anything the
// reader does: with warm memory on both sides (the limit's buffers made once, ours from
// an allocator that keeps what it frees), and as a default process runs, where every
// pass gets fresh pages from the kernel (the limit then allocates new, uninitialised
// output buffers each pass, its file buffer still made once).

#include <fcntl.h>
#include <lz4.h>
#include <malloc.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/AssetBundle.h"
#include "engine/AssetBundleBuilder.h"
#include "support/Ratio.h"

namespace moon {
namespace {

constexpr std::size_t ONE_MIB = 1 << 20;
constexpr int PICTURE_SIDE = 1024;

// Seeded noise: what LZ4 cannot shrink.
void FillNoise(std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    std::uint64_t state = seed * 0x9e3779b97f4a7c15ull + 1;
    for (std::size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        data[i] = static_cast<std::uint8_t>(state >> 24);
    }
}

// Game-data text: rows that repeat their shape with changing numbers, as tables do.
std::string TableText(std::size_t size, int seed) {
    std::string text;
    text.reserve(size + 128);
    for (int row = 0; text.size() < size; ++row) {
        text += "item=" + std::to_string(seed * 100000 + row) + ",name=sword_" + std::to_string(row % 977) +
                ",price=" + std::to_string((row * 37 + seed) % 10000) + ",icon=ui/icons/" + std::to_string(row % 211) +
                ".png\n";
    }
    text.resize(size);
    return text;
}

// A picture with flat areas and gradients, which compresses like UI art does.
Texture2D ArtPicture(int seed) {
    Texture2D picture{PICTURE_SIDE, PICTURE_SIDE, Bytes(std::size_t{PICTURE_SIDE} * PICTURE_SIDE * 4)};
    for (int y = 0; y < PICTURE_SIDE; ++y) {
        for (int x = 0; x < PICTURE_SIDE; ++x) {
            std::uint8_t* p = &picture.pixels[(std::size_t{static_cast<std::size_t>(y)} * PICTURE_SIDE + x) * 4];
            bool panel = ((x / 128) + (y / 128) + seed) % 3 == 0;
            p[0] = panel ? 40 : static_cast<std::uint8_t>(x / 4);
            p[1] = panel ? 60 : static_cast<std::uint8_t>(y / 4);
            p[2] = static_cast<std::uint8_t>(seed * 30);
            p[3] = panel ? 255 : static_cast<std::uint8_t>((x + y) / 8);
        }
    }
    return picture;
}

Texture2D NoisePicture(int seed) {
    Texture2D picture{PICTURE_SIDE, PICTURE_SIDE, Bytes(std::size_t{PICTURE_SIDE} * PICTURE_SIDE * 4)};
    FillNoise(picture.pixels.data(), picture.pixels.size(), 1000 + seed);
    return picture;
}

struct Block {
    std::uint64_t offset, storedSize, fullSize;
    bool compressed;
};

// The bundle file, written once for the whole run, and its blocks as the documented
// layout gives them (the peer's only knowledge of the format).
class Content {
public:
    Content() : m_dir(std::filesystem::temp_directory_path() / ("moonframe-bundlebench-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(m_dir);
        path = m_dir / "mixed.ab";
        AssetBundleBuilder builder;
        auto add = [](AssetBundleBuilder::Added added) {
            if (!added) std::abort();
        };
        for (int i = 0; i < 8; ++i) {
            add(builder.AddText("tables/t" + std::to_string(i) + ".txt", TableText(3 * ONE_MIB, i)));
            Bytes noise(3 * ONE_MIB + ONE_MIB / 2);
            FillNoise(noise.data(), noise.size(), i);
            add(builder.AddBytes("data/n" + std::to_string(i) + ".bin", std::move(noise)));
        }
        for (int i = 0; i < 6; ++i) add(builder.AddTexture("art/a" + std::to_string(i), ArtPicture(i)));
        for (int i = 0; i < 6; ++i) add(builder.AddTexture("photos/p" + std::to_string(i), NoisePicture(i)));
        for (int i = 0; i < 512; ++i) {
            add(builder.AddText("small/s" + std::to_string(i) + ".txt", TableText(2048 + i * 16, 50 + i)));
        }
        auto bytes = builder.Write();
        if (!bytes) std::abort();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        fileSize = bytes->size();

        auto load = [&](std::size_t at, auto value) {
            std::memcpy(&value, bytes->data() + at, sizeof value);
            return value;
        };
        std::uint32_t count = load(16, std::uint32_t{});
        for (std::uint32_t i = 0; i < count; ++i) {
            std::size_t at = 32 + std::size_t{i} * 40;
            Block block{load(at + 16, std::uint64_t{}), load(at + 24, std::uint64_t{}), load(at + 32, std::uint64_t{}),
                        (load(at + 10, std::uint16_t{}) & 1) != 0};
            fullBytes += block.fullSize;
            blocks.push_back(block);
        }
        std::fprintf(stderr, "bundle: %zu assets, file %.1f MiB, assets %.1f MiB\n", blocks.size(),
                     static_cast<double>(fileSize) / ONE_MIB, static_cast<double>(fullBytes) / ONE_MIB);
    }
    ~Content() {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::filesystem::path path;
    std::uint64_t fileSize = 0;
    std::uint64_t fullBytes = 0;
    std::vector<Block> blocks;

private:
    std::filesystem::path m_dir;
};

const Content& TheContent() {
    static const Content content;
    return content;
}

void TakeEveryAsset(benchmark::State& state) {
    const Content& content = TheContent();
    for (auto _ : state) {
        auto bundle = AssetBundle::LoadFromFile(content.path);
        if (!bundle) {
            state.SkipWithError(bundle.error().c_str());
            return;
        }
        auto assets = (*bundle)->LoadAllAssets();
        if (assets.size() != content.blocks.size()) {
            state.SkipWithError("an asset did not load");
            return;
        }
        benchmark::DoNotOptimize(assets.data());
        (*bundle)->Unload(true);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.fullBytes));
}

// Reads the whole file with read(2) into `file` and decodes every block into `outputs`.
bool ReadAndDecompress(const Content& content, std::vector<std::uint8_t>& file,
                       std::vector<std::unique_ptr<std::uint8_t[]>>& outputs) {
    int fd = ::open(content.path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t done = 0;
    while (done < file.size()) {
        ssize_t n = ::read(fd, file.data() + done, file.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    for (std::size_t i = 0; i < content.blocks.size(); ++i) {
        const Block& block = content.blocks[i];
        const auto* source = reinterpret_cast<const char*>(file.data() + block.offset);
        auto* target = reinterpret_cast<char*>(outputs[i].get());
        if (block.compressed) {
            int written = LZ4_decompress_safe(source, target, static_cast<int>(block.storedSize),
                                              static_cast<int>(block.fullSize));
            if (written != static_cast<int>(block.fullSize)) return false;
        } else {
            std::memcpy(target, source, block.storedSize);
        }
    }
    return done == file.size();
}

// glibc gives big freed blocks back to the kernel, so a pass that allocates ~100 MiB
// again gets fresh pages the kernel must zero and map one fault at a time. The first
// pair measures that as a default process sees it, with the limit also writing into
// new (uninitialised) output buffers on every pass; the second keeps memory warm on
// both sides: the limit's buffers are made once, and for ours the allocator keeps what
// it frees (set once, for the rest of the run, which is why the first pair is
// registered first).
void KeepFreedMemory() {
    static const bool kept = [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        return true;
    }();
    benchmark::DoNotOptimize(kept);
}

void BM_BundleTakeEveryAsset(benchmark::State& state) { TakeEveryAsset(state); }

// Output buffers for every block of the content.
std::vector<std::unique_ptr<std::uint8_t[]>> MakeOutputs(const Content& content) {
    std::vector<std::unique_ptr<std::uint8_t[]>> outputs;
    outputs.reserve(content.blocks.size());
    for (const auto& block : content.blocks) {
        outputs.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(block.fullSize + 1));
    }
    return outputs;
}

// The limit's passes: the file read and every block decompressed, into buffers made
// anew each pass (`freshOutputs`) or once before the loop.
void ReadAndDecompressPasses(benchmark::State& state, bool freshOutputs) {
    const Content& content = TheContent();
    std::vector<std::uint8_t> file(content.fileSize);
    std::vector<std::unique_ptr<std::uint8_t[]>> outputs = MakeOutputs(content);
    for (auto _ : state) {
        if (freshOutputs) outputs = MakeOutputs(content);
        if (!ReadAndDecompress(content, file, outputs)) {
            state.SkipWithError("a block did not decode");
            return;
        }
        benchmark::DoNotOptimize(outputs.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.fullBytes));
}

void BM_ReadAndDecompressIntoNewOutputs(benchmark::State& state) { ReadAndDecompressPasses(state, true); }

// Warm memory on both sides: ours with the allocator keeping freed memory, the limit
// with its buffers made once before the loop.
void BM_BundleTakeEveryAssetWarm(benchmark::State& state) {
    KeepFreedMemory();
    TakeEveryAsset(state);
}

void BM_ReadAndDecompressIntoBuffersMadeBeforehand(benchmark::State& state) {
    KeepFreedMemory();
    ReadAndDecompressPasses(state, false);
}

BENCHMARK(BM_BundleTakeEveryAsset)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndDecompressIntoNewOutputs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BundleTakeEveryAssetWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndDecompressIntoBuffersMadeBeforehand)->Unit(benchmark::kMillisecond)->UseRealTime();

MOON_BENCH_RATIO("bundle take every asset / read + LZ4 into buffers made beforehand (warm memory)",
                 "BM_BundleTakeEveryAssetWarm/real_time", "BM_ReadAndDecompressIntoBuffersMadeBeforehand/real_time",
                 0.7);
MOON_BENCH_RATIO("bundle take every asset / read + LZ4 into new output buffers (default allocator)",
                 "BM_BundleTakeEveryAsset/real_time", "BM_ReadAndDecompressIntoNewOutputs/real_time", 0.7);

}  // namespace
}  // namespace moon
