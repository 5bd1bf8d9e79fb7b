#include "telemetry/detail/ReportQueue.h"

#include <exception>
#include <optional>

#include "common/Log.h"

namespace moon::detail {

void ReportQueue::Update(const std::function<void(const RecordMsgVo&)>& send) {
    if (isSending) return;
    std::optional<RecordMsgVo> first;
    {
        std::lock_guard lock(m_mutex);
        if (m_msgCacheList.empty()) return;
        first = m_msgCacheList.front();
    }
    try {
        send(*first);
    } catch (const std::exception& error) {
        // The report stays first; the reporter waits for a completion, as after a post.
        isSending = true;
        Log::Exception(error);
        return;
    }
    // Only this step removes reports, so the first one is still the one just sent.
    std::lock_guard lock(m_mutex);
    m_msgCacheList.pop_front();
}

std::size_t ReportQueue::size() const {
    std::lock_guard lock(m_mutex);
    return m_msgCacheList.size();
}

void ReportQueue::Clear() {
    std::lock_guard lock(m_mutex);
    m_msgCacheList.clear();
    isSending = false;
    m_completions = 0;
}

}  // namespace moon::detail
