// RecordMsg.Error from four threads at once, as the socket workers report the same
// failures over and over, against the least a locked queue can cost: one uncontended
// std::mutex lock and unlock. The texts repeat, so after the first round every call is
// the de-duplication test of a text already sent, the steady state of a client with a
// broken connection.
#include <array>
#include <mutex>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/Console.h"
#include "support/Ratio.h"
#include "telemetry/RecordMsg.h"
#include "telemetry/RecordType.h"

namespace {

constexpr std::size_t TEXT_COUNT = 64;

const std::array<std::string, TEXT_COUNT>& Texts() {
    static const auto texts = [] {
        std::array<std::string, TEXT_COUNT> made;
        for (std::size_t i = 0; i < TEXT_COUNT; ++i) {
            made[i] = "SocketSendException: Connection reset by peer, socket " + std::to_string(i);
        }
        return made;
    }();
    return texts;
}

void BM_RecordMsgError(benchmark::State& state) {
    if (state.thread_index() == 0) {
        moon::Console::SetEcho(false);
        moon::RecordMsg::Reset();
    }
    const auto& texts = Texts();
    std::size_t next = static_cast<std::size_t>(state.thread_index()) * 7;
    for (auto _ : state) {
        moon::RecordMsg::Error(moon::RecordType::SocketSendException, texts[next++ % TEXT_COUNT]);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) moon::RecordMsg::Reset();
}
BENCHMARK(BM_RecordMsgError)->Threads(4)->UseRealTime();

void BM_MutexLockUnlock(benchmark::State& state) {
    std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MutexLockUnlock);

MOON_BENCH_RATIO("record_msg_error_4_threads/mutex_uncontended (calls/s)", "BM_RecordMsgError/real_time/threads:4",
                 "BM_MutexLockUnlock", 0.3);

}  // namespace
