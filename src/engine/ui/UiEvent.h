#pragma once
// A list of listeners called in the order added, as UI elements expose their events
// (a button's click, a slider's change). A listener added or removed while the event
// is being invoked takes effect from the next invocation. Main thread only.

#include <functional>
#include <utility>
#include <vector>

namespace moon {

template <class... Args>
class UiEvent {
public:
    using Listener = std::function<void(Args...)>;

    void AddListener(Listener listener) { m_listeners.push_back(std::move(listener)); }
    void RemoveAllListeners() { m_listeners.clear(); }
    [[nodiscard]] std::size_t listenerCount() const { return m_listeners.size(); }

    void Invoke(Args... args) const {
        auto listeners = m_listeners;
        for (auto& listener : listeners) listener(args...);
    }

private:
    std::vector<Listener> m_listeners;
};

}  // namespace moon
