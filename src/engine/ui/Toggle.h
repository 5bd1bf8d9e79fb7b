#pragma once
// A switch of the UI (a check box, a tab), and the group that keeps at most one of its
// toggles on, as tabs and radio buttons behave. Turning a toggle of a group on turns the
// others off; a group that does not allow all off keeps the last one on when it is
// turned off. Clicks come from pointer input through Click(). Main thread only.

#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/ui/UiEvent.h"

namespace moon {

class ToggleGroup;

class Toggle : public Component {
public:
    UiEvent<bool> onValueChanged;
    bool interactable = true;

    [[nodiscard]] bool isOn() const { return m_isOn; }
    // The event runs when the state changes; within a group, the others turn off.
    void SetIsOn(bool isOn);
    // A click flips the state when the toggle is active, enabled and interactable.
    bool Click();

    [[nodiscard]] ToggleGroup* group() const { return m_group.get(); }
    // Joins `group` (nullptr: none), leaving the group it was in.
    void SetGroup(ToggleGroup* group);

protected:
    void OnDestroy() override { SetGroup(nullptr); }

private:
    bool m_isOn = false;
    Handle<ToggleGroup> m_group;
};

class ToggleGroup : public Component {
public:
    bool allowSwitchOff = false;

    // The group's toggles in the order they joined (destroyed ones left out).
    [[nodiscard]] std::vector<Toggle*> toggles() const;
    // The first toggle of the group that is on, or nullptr.
    [[nodiscard]] Toggle* FirstActiveToggle() const;

private:
    friend class Toggle;
    std::vector<Handle<Toggle>> m_toggles;
};

}  // namespace moon
