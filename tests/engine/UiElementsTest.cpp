/*
 * Drives the UI components inside a live Engine, which each test makes before its scene objects.
 * The button, slider and toggle tests note listener calls in a vector, so one comparison covers
 * their number, order and arguments; the pointer test asks the EventSystem what lies under a point
 * and compares object names. Components are held as raw pointers that the scene owns, so they must
 * not be used once their object is destroyed.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace moon {
namespace {

TEST(UiElementsTest, ButtonsRunTheirListenersInOrderOnlyWhenTheyCanBeClicked) {
    Engine engine;
    auto& object = SceneObject::Create("btn_confirmcr", nullptr, TransformKind::Rect);
    auto* button = object.AddComponent<Button>();
    std::vector<std::string> calls;
    button->onClick.AddListener([&] { calls.push_back("first"); });
    // This listener adds a third one while the event is running. The click must call just the two
    // that were there when it began, so calls ends at two entries.
    button->onClick.AddListener([&] {
        calls.push_back("second");
        button->onClick.AddListener([&] { calls.push_back("added while clicking"); });
    });
    EXPECT_TRUE(button->Click());
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));

    calls.clear();
    // Each row switches off one of the three conditions, so a click that gets through names the
    // condition that was ignored.
    struct Case {
        const char* name;
        bool active, enabled, interactable;
    } refused[] = {{"inactive", false, true, true}, {"disabled", true, false, true}, {"not interactable", true, true, false}};
    // All three are set on every round; otherwise the first row's inactive object would still
    // refuse the click in the second.
    for (auto& c : refused) {
        object.SetActive(c.active);
        button->SetEnabled(c.enabled);
        button->interactable = c.interactable;
        EXPECT_FALSE(button->Click()) << c.name;
    }
    EXPECT_TRUE(calls.empty());

    // The last row left interactable off. Click returns true even with no listeners left: it tells
    // that the click was accepted, not that something ran.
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
    // The second 0.5 changes nothing and is silent, 1.7 is clamped to 1 and -2 to 0, so four calls
    // give three reports.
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
    // The group does not switch a toggle on by itself, though it keeps the last one on later.
    EXPECT_EQ(group->FirstActiveToggle(), nullptr);
    tabs[0]->SetIsOn(true);
    // Clicking b switches a off first, which is why "a-" comes before "b+" in the recorded
    // changes.
    EXPECT_TRUE(tabs[1]->Click());
    EXPECT_EQ(group->FirstActiveToggle(), tabs[1]);
    EXPECT_FALSE(tabs[0]->isOn());
    // This refusal must be silent too: the single "b-" in the list comes from the second attempt,
    // after allowSwitchOff is set.
    tabs[1]->SetIsOn(false);
    EXPECT_TRUE(tabs[1]->isOn()) << "the group keeps its last toggle on";
    group->allowSwitchOff = true;
    tabs[1]->SetIsOn(false);
    EXPECT_EQ(group->FirstActiveToggle(), nullptr);
    EXPECT_EQ(changes, (std::vector<std::string>{"a+", "a-", "b+", "b-"}));

    tabs[2]->SetIsOn(true);
    // The destroyed toggle is the one that is on, so the group must forget it both as a member and
    // as the active one. tabs[2] dangles from here on.
    Object::DestroyImmediate(&tabs[2]->sceneObject());
    EXPECT_EQ(group->toggles().size(), 2u);
    EXPECT_EQ(group->FirstActiveToggle(), nullptr);
}

// The pointer against the canvases' graphics: the ones under it, topmost (drawn last)
// first; graphics that are not ray-cast targets, inactive, or on no canvas are not hit.
TEST(UiElementsTest, ThePointerHitsTheGraphicsUnderItTopmostFirst) {
    Engine engine;
    auto* events = SceneObject::Create("EventSystem").AddComponent<EventSystem>();
    ASSERT_EQ(EventSystem::current(), events);
    auto& canvas = SceneObject::Create("Canvas", nullptr, TransformKind::Rect);
    canvas.AddComponent<Canvas>();
    auto place = [](SceneObject& object, Vector2 at, Vector2 size) {
        auto& rect = static_cast<RectTransform&>(object.transform());
        rect.localPosition = {at.x, at.y, 0};
        rect.sizeDelta = size;
    };
    auto& panel = SceneObject::Create("Panel", &canvas.transform(), TransformKind::Rect);
    // Rectangles are centred on their positions: the panel spans 0 to 200 across and 50 to 150 up,
    // so (10, 60) is inside it but outside the label, which spans 75 to 125.
    place(panel, {100, 100}, {200, 100});
    auto* panelImage = panel.AddComponent<RawImage>();
    auto& label = SceneObject::Create("Label", &panel.transform(), TransformKind::Rect);
    place(label, {0, 0}, {50, 50});
    label.AddComponent<Text>();
    // Hint covers the label and is drawn after it, so it would come first if raycastTarget were
    // ignored.
    auto& hint = SceneObject::Create("Hint", &panel.transform(), TransformKind::Rect);
    place(hint, {0, 0}, {50, 50});
    hint.AddComponent<Image>()->raycastTarget = false;
    // Loose spans -150 to 350 and covers both points that hit something, but it has no canvas
    // above it.
    auto& loose = SceneObject::Create("Loose", nullptr, TransformKind::Rect);
    place(loose, {100, 100}, {500, 500});
    loose.AddComponent<Image>();

    auto names = [&](Vector2 at) {
        std::vector<std::string> hit;
        for (const auto& result : events->RaycastAll(at)) hit.push_back(result.graphic->name());
        return hit;
    };
    EXPECT_EQ(names({100, 100}), (std::vector<std::string>{"Label", "Panel"}));
    EXPECT_EQ(names({10, 60}), (std::vector<std::string>{"Panel"}));
    EXPECT_TRUE(names({500, 500}).empty());
    label.SetActive(false);
    EXPECT_EQ(names({100, 100}), (std::vector<std::string>{"Panel"}));
    EXPECT_EQ(events->RaycastAll({100, 100})[0].graphic.get(), panelImage);

    // The pointer position is static, so Reset keeps it from reaching later tests.
    Input::SetPointerPosition({12, 34});
    EXPECT_EQ(Input::pointerPosition(), (Vector2{12, 34}));
    Input::Reset();
}

}  // namespace
}  // namespace moon
