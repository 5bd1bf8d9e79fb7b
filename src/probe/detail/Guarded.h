#pragma once
// A value shared between threads together with the one lock that guards it. Every use
// is a single operation under the lock, so no caller can hold it while it logs, sends
// or takes another lock:
//
//   queue.With([&](auto& runs) { runs.push_back(std::move(run)); });

#include <mutex>

namespace moon::probe::detail {

template <class T>
class Guarded {
public:
    template <class F>
    decltype(auto) With(F&& operation) {
        std::lock_guard lock(m_mutex);
        return operation(m_value);
    }

private:
    std::mutex m_mutex;
    T m_value{};
};

}  // namespace moon::probe::detail
