/*
 * Stores the chosen index before telling the listeners, so one that reads value() sees the new
 * index; with three options SetValue(7) stores 2, and repeating it does nothing.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>

namespace moon {

void Dropdown::SetValue(int value) {
    if (options.empty()) return;
    int clamped = std::clamp(value, 0, static_cast<int>(options.size()) - 1);
    if (clamped == m_value) return;
    m_value = clamped;
    onValueChanged.Invoke(m_value);
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) options.push_back(std::make_shared<OptionData>(OptionData{text, nullptr}));
}

void Dropdown::ClearOptions() {
    options.clear();
    m_value = 0;
}

}  // namespace moon
