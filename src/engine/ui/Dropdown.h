#pragma once
// A drop-down list of the UI: its options, each a text and a picture (none: text only),
// and the index of the one chosen, with an event when the choice changes. Opening the
// list and picking with the pointer belong to a window port; what scripts and content
// work with is the options and the value. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/Asset.h"
#include "engine/Component.h"
#include "engine/ui/UiEvent.h"

namespace moon {

class Dropdown : public Component {
public:
    // Options are shared, so a script that edits an option it took from the list edits
    // the one the dropdown shows.
    struct OptionData {
        std::string text;
        std::shared_ptr<const SpriteAsset> image;
    };

    std::vector<std::shared_ptr<OptionData>> options;
    UiEvent<int> onValueChanged;

    [[nodiscard]] int value() const { return m_value; }
    // Clamped to the options' indices; a list without options keeps its value. The event
    // runs when the value changes.
    void SetValue(int value);
    // Appends one text-only option per text.
    void AddOptions(const std::vector<std::string>& texts);
    // Removes every option; the value goes back to 0 without an event, as nothing is chosen.
    void ClearOptions();

private:
    int m_value = 0;
};

}  // namespace moon
