#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"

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

// Tabs: one on at a time, the last one kept on unless the group allows none, and a
// toggle that goes leaves its group.
TEST(UiElementsTest, AToggleGroupKeepsOneOn) {
    Engine engine;
    auto& root = SceneObject::Create("Tabs");
    auto* group = root.AddComponent<ToggleGroup>();
    std::vector<Toggle*> tabs;
    std::vector<std::string> changes;
    for (const char* name : {"a", "b", "c"}) {
        Toggle* tab = SceneObject::Create(name, &root.transform()).AddComponent<Toggle>();
        tab->SetGroup(group);
        tab->onValueChanged.AddListener([&changes, name](bool on) { changes.push_back(std::string(name) + (on ? "+" : "-")); });
        tabs.push_back(tab);
    }
    EXPECT_EQ(group->FirstActiveToggle(), nullptr);
    tabs[0]->SetIsOn(true);
    EXPECT_TRUE(tabs[1]->Click());
    EXPECT_EQ(group->FirstActiveToggle(), tabs[1]);
    EXPECT_FALSE(tabs[0]->isOn());
    tabs[1]->SetIsOn(false);
    EXPECT_TRUE(tabs[1]->isOn()) << "the group keeps its last toggle on";
    group->allowSwitchOff = true;
    tabs[1]->SetIsOn(false);
    EXPECT_EQ(group->FirstActiveToggle(), nullptr);
    EXPECT_EQ(changes, (std::vector<std::string>{"a+", "a-", "b+", "b-"}));

    tabs[2]->SetIsOn(true);
    Object::DestroyImmediate(&tabs[2]->sceneObject());
    EXPECT_EQ(group->toggles().size(), 2u);
    EXPECT_EQ(group->FirstActiveToggle(), nullptr);
}

}  // namespace
}  // namespace moon
