#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"

namespace moon {
namespace {

TEST(UiElementsTest, ButtonsRunTheirListenersInOrderOnlyWhenTheyCanBeClicked) {
    Engine engine;
    auto& object = SceneObject::Create("btn_confirmcr", nullptr, TransformKind::Rect);
    auto* button = object.AddComponent<Button>();
    std::vector<std::string> calls;
    button->onClick.AddListener([&] { calls.push_back("first"); });
    button->onClick.AddListener([&] {
        calls.push_back("second");
        button->onClick.AddListener([&] { calls.push_back("added while clicking"); });
    });
    EXPECT_TRUE(button->Click());
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));

    calls.clear();
    struct Case {
        const char* name;
        bool active, enabled, interactable;
    } refused[] = {{"inactive", false, true, true}, {"disabled", true, false, true}, {"not interactable", true, true, false}};
    for (auto& c : refused) {
        object.SetActive(c.active);
        button->SetEnabled(c.enabled);
        button->interactable = c.interactable;
        EXPECT_FALSE(button->Click()) << c.name;
    }
    EXPECT_TRUE(calls.empty());

    object.SetActive(true);
    button->SetEnabled(true);
    button->interactable = true;
    button->onClick.RemoveAllListeners();
    EXPECT_TRUE(button->Click());
    EXPECT_TRUE(calls.empty());
}

TEST(UiElementsTest, SlidersClampAndReportOnlyChanges) {
    Engine engine;
    auto* slider = SceneObject::Create("Slider_updatecr", nullptr, TransformKind::Rect).AddComponent<Slider>();
    std::vector<float> seen;
    slider->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
    for (float v : {0.5f, 0.5f, 1.7f, -2.0f}) slider->SetValue(v);
    EXPECT_EQ(seen, (std::vector<float>{0.5f, 1.0f, 0.0f}));
    EXPECT_EQ(slider->value(), 0.0f);
}

}  // namespace
}  // namespace moon
