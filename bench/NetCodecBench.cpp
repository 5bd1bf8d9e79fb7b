// The game connection's codec on 64 MiB of traffic, against memcpy of as many bytes
// (one copy of the whole 64 MiB into a buffer of its own), the least any codec must do:
//   - upstream: 1,048,576 payloads of 64 bytes, each built into a frame by
//     CProto::WrapperBytes under the next sequence number into one reused buffer, the way
//     SendBytes2 does before the socket appends the frame to its queue;
//   - downstream: 1,048,576 frames of 64 bytes (length, type 03, 61 bytes of body) fed
//     to a receive buffer 1,024 bytes at a time and cut out where they lie by
//     CProto::CutFrame after each, the rest moved down once, the way
//     ProtoLayer::ReceiveAll does, each handed to a C++ ListenerToc that only counts it.
// Rates are in payload bytes (upstream) and frame bytes (downstream).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/Bytes.h"
#include "net/CProto.h"
#include "net/ProtoLayer.h"
#include "support/Ratio.h"

namespace {

using moon::Bytes;
using moon::ProtoLayer;
using moon::Client::CProto;
using moon::Client::PType;

constexpr std::size_t FRAMES = 1 << 20;
constexpr std::size_t PAYLOAD = 64;
constexpr std::size_t DOWN_FRAME = 64;
constexpr std::size_t TRAFFIC = FRAMES * PAYLOAD;  // both directions: 64 MiB
static_assert(FRAMES * DOWN_FRAME == TRAFFIC);

Bytes RandomBytes(std::size_t size) {
    Bytes bytes(size);
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t bits = random();
        std::memcpy(bytes.data() + i, &bits, std::min<std::size_t>(8, size - i));
    }
    return bytes;
}

// The upstream payloads, one after another.
const Bytes& Payloads() {
    static const Bytes payloads = RandomBytes(TRAFFIC);
    return payloads;
}

// The downstream stream: buff frames of DOWN_FRAME bytes with random bodies.
const Bytes& DownstreamFrames() {
    static const Bytes stream = [] {
        Bytes bytes = RandomBytes(TRAFFIC);
        constexpr std::size_t length = DOWN_FRAME - CProto::PackHeadSize;
        for (std::size_t at = 0; at < bytes.size(); at += DOWN_FRAME) {
            bytes[at] = static_cast<std::uint8_t>(length >> 8);
            bytes[at + 1] = static_cast<std::uint8_t>(length);
            bytes[at + 2] = static_cast<std::uint8_t>(PType::buff);
        }
        return bytes;
    }();
    return stream;
}

void BM_WrapperBytes(benchmark::State& state) {
    const Bytes& payloads = Payloads();
    // Sequence numbers go on across iterations, as they do in a session.
    std::int32_t sendID = 0;
    Bytes frame;
    for (auto _ : state) {
        for (std::size_t at = 0; at < payloads.size(); at += PAYLOAD) {
            CProto::WrapperBytes(std::span(payloads).subspan(at, PAYLOAD), ++sendID, frame);
            benchmark::DoNotOptimize(frame.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TRAFFIC));
}
BENCHMARK(BM_WrapperBytes)->Unit(benchmark::kMillisecond);

void BM_CutFrame(benchmark::State& state) {
    const Bytes& stream = DownstreamFrames();
    std::uint64_t heard = 0;
    CProto::ListenerToc = [&heard](std::span<const std::uint8_t> frame, std::uint8_t) { heard += frame.size(); };
    std::vector<std::uint8_t> buffer(ProtoLayer::RECV_BUFFER_SIZE);
    for (auto _ : state) {
        int recvLen = 0;
        for (std::size_t at = 0; at < stream.size(); at += ProtoLayer::BUFFER_SIZE) {
            const std::size_t chunk = std::min(ProtoLayer::BUFFER_SIZE, stream.size() - at);
            std::memcpy(buffer.data() + recvLen, stream.data() + at, chunk);
            recvLen += static_cast<int>(chunk);
            int cut = 0;
            while (CProto::CutFrame(buffer, 0, cut, recvLen) >= 0) {
            }
            recvLen -= cut;
            std::memmove(buffer.data(), buffer.data() + cut, static_cast<std::size_t>(recvLen));
        }
        benchmark::DoNotOptimize(heard);
    }
    CProto::ListenerToc = nullptr;
    if (heard != state.iterations() * FRAMES * (DOWN_FRAME - CProto::PackHeadSize)) {
        state.SkipWithError("the listener did not hear every frame");
        return;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TRAFFIC));
}
BENCHMARK(BM_CutFrame)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
    const Bytes& source = Payloads();
    // Written once beforehand, so the copies do not pay for first touching the pages.
    Bytes target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TRAFFIC));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

MOON_BENCH_RATIO("WrapperBytes/memcpy (64-byte payloads, bytes/s)", "BM_WrapperBytes", "BM_Memcpy", 0.3);
MOON_BENCH_RATIO("CutFrame/memcpy (64-byte frames, 1,024-byte reads)", "BM_CutFrame", "BM_Memcpy", 0.5);

}  // namespace
