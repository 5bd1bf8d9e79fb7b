#pragma once
// The engine's bundle worker: one thread that maps bundle files, checks their tables of
// contents and decompresses assets for the asynchronous AssetBundle calls, so none of
// that holds up a frame. It is started on first use for the running Engine and lives as
// long as that engine: a frame pump of the engine holds it, hands finished jobs to the
// main thread in the pump phase of Step (before tasks resume, so an awaiting task
// resumes in the same frame), and releases it when the engine is destroyed, which stops
// and joins the thread. A job in flight finishes first; queued jobs are dropped unrun,
// together with the completions they would have completed, whose tasks are gone by then.
//
// Results go through the pump rather than Engine::Post because the engine destroys its
// pumps after its post queue: a worker still posting during that gap would lock a freed
// mutex, while a pump's release is the moment the thread can be joined safely.
//
// A job runs on the worker and must own only what any thread may touch (bundle images,
// bytes, paths); main-thread state (completions, bundles) travels into the step it
// answers, which runs on the main thread.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace moon::detail {

class AssetBundleWorker {
public:
    using MainThreadStep = std::move_only_function<void()>;
    using Job = std::move_only_function<MainThreadStep()>;

    // The running engine's worker, started if it was not. Main thread, with an Engine.
    [[nodiscard]] static std::shared_ptr<AssetBundleWorker> ForCurrentEngine();

    AssetBundleWorker();
    ~AssetBundleWorker();
    AssetBundleWorker(const AssetBundleWorker&) = delete;
    AssetBundleWorker& operator=(const AssetBundleWorker&) = delete;

    // Any thread.
    void Run(Job job);

private:
    void Loop();
    // Main thread: runs the steps of the jobs finished so far.
    void Deliver();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queued;
    std::vector<MainThreadStep> m_finished;
    std::atomic<bool> m_anyFinished = false;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace moon::detail
