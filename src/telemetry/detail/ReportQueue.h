#pragma once
// The send queue of one reporter: at most CAPACITY reports waiting, sent one at a time
// by the per-frame step, the next only after the previous post's completion.
//
// Reports are queued from any thread (socket workers report their errors; console
// lines are captured on the thread that writes them); the per-frame step runs on the
// main thread; the completion comes from the post's worker thread. One lock guards the
// list and whatever the reporter keeps beside it (the de-duplication table, the capture
// budgets); `isSending` is atomic. Nothing is logged and no post starts under the
// lock, so a console subscriber may queue while the main thread sends.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>

#include "telemetry/RecordMsgVo.h"

namespace moon::detail {

class ReportQueue {
public:
    static constexpr std::size_t CAPACITY = 100;

    // Queues (msg, msgType) after `admit`, run under the lock, has agreed; a full
    // queue drops the report without notice.
    template <class Admit>
    void Enqueue(std::string_view msg, int msgType, Admit&& admit) {
        std::lock_guard lock(m_mutex);
        if (!admit()) return;
        if (m_msgCacheList.size() < CAPACITY) m_msgCacheList.push_back({std::string(msg), msgType});
    }
    void Enqueue(std::string_view msg, int msgType) {
        Enqueue(msg, msgType, [] { return true; });
    }

    // Runs `fn` under the lock, for state the reporter keeps beside the list.
    template <class Fn>
    decltype(auto) Guarded(Fn&& fn) {
        std::lock_guard lock(m_mutex);
        return fn();
    }

    // The per-frame step: nothing while a post is in flight or nothing waits; else
    // `send` gets the first report, which leaves the queue once `send` returns. When
    // `send` throws, the report stays first and the queue is left sending until a
    // completion arrives. Main thread.
    void Update(const std::function<void(const RecordMsgVo&)>& send);

    // The completion of a post: clears `isSending` and counts. Any thread.
    void Complete() {
        isSending = false;
        ++m_completions;
    }

    [[nodiscard]] std::size_t size() const;
    // Completions since start (or Clear).
    [[nodiscard]] std::uint64_t completions() const { return m_completions; }
    // Empties the list, clears `isSending` and the count (tests, tools).
    void Clear();

    // Set by the reporter when its post starts, cleared by the post's completion.
    std::atomic<bool> isSending{false};

private:
    mutable std::mutex m_mutex;
    std::deque<RecordMsgVo> m_msgCacheList;
    std::atomic<std::uint64_t> m_completions{0};
};

}  // namespace moon::detail
