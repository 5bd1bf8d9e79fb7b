#include "engine/detail/AssetBundleWorker.h"

#include <cassert>
#include <exception>
#include <string>

#include "engine/Console.h"
#include "engine/Engine.h"

namespace moon::detail {

namespace {

// Main thread only. The engine's pump holds the one strong reference, so this expires
// when the engine that started the worker is destroyed.
std::weak_ptr<AssetBundleWorker> g_worker;

}  // namespace

std::shared_ptr<AssetBundleWorker> AssetBundleWorker::ForCurrentEngine() {
    assert(Engine::Exists());
    if (auto worker = g_worker.lock()) return worker;
    auto worker = std::make_shared<AssetBundleWorker>();
    Engine::Current().AddFramePump([worker] { worker->Deliver(); });
    g_worker = worker;
    return worker;
}

AssetBundleWorker::AssetBundleWorker() {
    m_thread = std::thread([this] { Loop(); });
}

AssetBundleWorker::~AssetBundleWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void AssetBundleWorker::Run(Job job) {
    {
        std::lock_guard lock(m_mutex);
        m_queued.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void AssetBundleWorker::Loop() {
    while (true) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queued.empty(); });
            if (m_stopping) return;
            job = std::move(m_queued.front());
            m_queued.pop_front();
        }
        MainThreadStep step;
        try {
            step = job();
        } catch (const std::exception& e) {
            // Jobs answer failures themselves; only running out of memory gets here, and
            // that job's completion is lost rather than the whole worker.
            Console::Write(ConsoleKind::Exception, std::string("asset bundle worker: a job threw: ") + e.what());
        }
        if (!step) continue;
        std::lock_guard lock(m_mutex);
        m_finished.push_back(std::move(step));
        m_anyFinished.store(true, std::memory_order_release);
    }
}

void AssetBundleWorker::Deliver() {
    if (!m_anyFinished.load(std::memory_order_acquire)) return;
    std::vector<MainThreadStep> finished;
    {
        std::lock_guard lock(m_mutex);
        finished.swap(m_finished);
        m_anyFinished.store(false, std::memory_order_relaxed);
    }
    for (auto& step : finished) {
        try {
            step();
        } catch (const std::exception& e) {
            Console::Write(ConsoleKind::Exception, std::string("asset bundle worker: a completion threw: ") + e.what());
        }
    }
}

}  // namespace moon::detail
