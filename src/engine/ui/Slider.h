#pragma once
// A UI slider, such as a progress bar: a value kept between its minimum and maximum,
// with an event when it changes. Main thread only.

#include <algorithm>

#include "engine/Component.h"
#include "engine/ui/UiEvent.h"

namespace moon {

class Slider : public Component {
public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    UiEvent<float> onValueChanged;

    [[nodiscard]] float value() const { return m_value; }
    // Clamped into [minValue, maxValue]; the event runs when the value changes.
    void SetValue(float value) {
        float clamped = std::clamp(value, minValue, maxValue);
        if (clamped == m_value) return;
        m_value = clamped;
        onValueChanged.Invoke(m_value);
    }

private:
    float m_value = 0.0f;
};

}  // namespace moon
