/*
 * Switches toggles and keeps a group's members exclusive. A click goes through SetIsOn, which
 * turns the others off by calling itself on them. SetGroup keeps the group's list of handles and
 * the toggle's own handle in step.
 */
#include "engine/ui/Toggle.h"

#include <algorithm>

namespace moon {

void Toggle::SetIsOn(bool isOn) {
    if (isOn == m_isOn) return;
    ToggleGroup* group = m_group.get();
    if (!isOn && group && !group->allowSwitchOff) {
        // The group keeps one on: this stays on unless another is.
        auto others = group->toggles();
        bool anotherOn = std::any_of(others.begin(), others.end(), [this](Toggle* t) { return t != this && t->isOn(); });
        if (!anotherOn) return;
    }
    // Stored before the others are switched off: their own check then finds this one on, and
    // without it a group that forbids all off would refuse.
    m_isOn = isOn;
    if (isOn && group) {
        for (Toggle* other : group->toggles()) {
            if (other != this) other->SetIsOn(false);
        }
    }
    onValueChanged.Invoke(m_isOn);
}

bool Toggle::Click() {
    if (!isActiveAndEnabled() || !interactable) return false;
    SetIsOn(!m_isOn);
    return true;
}

void Toggle::SetGroup(ToggleGroup* group) {
    if (ToggleGroup* old = m_group.get()) {
        // Handles whose toggle is gone are dropped along with this one.
        std::erase_if(old->m_toggles, [this](const Handle<Toggle>& t) { return !t || t.get() == this; });
    }
    m_group = group;
    if (group) {
        group->m_toggles.emplace_back(this);
        // A toggle that joins while on wins over the one already on.
        if (m_isOn) {
            for (Toggle* other : group->toggles()) {
                if (other != this) other->SetIsOn(false);
            }
        }
    }
}

std::vector<Toggle*> ToggleGroup::toggles() const {
    std::vector<Toggle*> live;
    for (const auto& t : m_toggles) {
        if (Toggle* toggle = t.get()) live.push_back(toggle);
    }
    return live;
}

Toggle* ToggleGroup::FirstActiveToggle() const {
    for (Toggle* toggle : toggles()) {
        if (toggle->isOn()) return toggle;
    }
    return nullptr;
}

}  // namespace moon
