#pragma once
// A clickable UI element. Clicks come from pointer input (a window port, the CLI or a
// test) through Click(); an inactive or disabled button ignores them. Main thread only.

#include "engine/Component.h"
#include "engine/ui/UiEvent.h"

namespace moon {

class Button : public Component {
public:
    UiEvent<> onClick;
    bool interactable = true;

    // A click on the button: the listeners run when the button is active, enabled and
    // interactable; answers whether they ran.
    bool Click() {
        if (!isActiveAndEnabled() || !interactable) return false;
        onClick.Invoke();
        return true;
    }
};

}  // namespace moon
