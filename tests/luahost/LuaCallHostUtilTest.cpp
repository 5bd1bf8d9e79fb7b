// The scripts' utility API through a real VM: the empty multi-load that answers at
// once, layers set through a whole tree, the plain file write and its failure, and
// forwards that reach the asset manager.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/AssetBindings.h"
#include "assets/ResourceManager.h"
#include "common/FirstResource.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Paths.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Toggle.h"
#include "lua/LuaEnv.h"
#include "luahost/LuaCallHostUtil.h"
#include "support/TempDir.h"

namespace moon {
namespace {

// Runs Lua chunks against moon.LuaCallHostUtil in a VM created anew for each test, and checks the
// outcome from both sides: asserts inside a chunk judge what the calls return, while C++
// expectations judge layers, components, files and console lines. Scene objects are created in C++
// and looked up by name or path in the chunk, so both sides work on the same objects. SetUp has to
// bind the VM before a chunk runs. TearDown resets the asset state that would otherwise outlive
// the fixture.
class LuaCallHostUtilTest : public testing::Test {
protected:
    void SetUp() override {
        Paths::SetPersistentDataPath(data.str());
        BindAssets(env);
        BindLuaCallHostUtil(env);
        // The callback captures the fixture and appends to its lines, so the id is kept for
        // TearDown to end the subscription while that vector still exists.
        console = Console::Subscribe([this](const ConsoleLine& line) { lines.push_back(line.text); });
    }
    void TearDown() override {
        Console::Unsubscribe(console);
        ResourceManager::Reset();
        FirstResource::Reset();
    }

    // A failed assert inside the chunk comes back as an error and becomes a test failure with its
    // full text. ASSERT_TRUE returns from this helper alone, so the calling test continues after a
    // failed chunk.
    void Run(const std::string& code) {
        auto ran = env.DoString(code, "test");
        ASSERT_TRUE(ran) << ran.error().Full();
    }

    test::TempDir data;
    Engine engine;
    // Declared after the engine, so the VM is destroyed first, while the engine still exists.
    LuaEnv env;
    Console::SubscriptionId console{};
    std::vector<std::string> lines;
};

TEST_F(LuaCallHostUtilTest, AnEmptyMultiLoadAnswersOnceBeforeItReturns) {
    // No frame is stepped, so an answer recorded by the end of the chunk must have come during the
    // call itself. The empty table and nil each give one "nil,nil"; the third call has no callback
    // and must simply not raise, which leaves two answers in the joined text.
    Run(R"(
        local answers = {}
        local function record(object, path) answers[#answers + 1] = tostring(object) .. "," .. tostring(path) end
        moon.LuaCallHostUtil.LoadMultAssets({}, record, 1, false)
        moon.LuaCallHostUtil.LoadMultAssets(nil, record, 1)
        moon.LuaCallHostUtil.LoadMultAssets({}, nil, 1, true)
        assert(table.concat(answers, ";") == "nil,nil;nil,nil", table.concat(answers, ";"))
        assert(moon.LuaCallHostUtil.CurrDownNum() == 0)
    )");
}

TEST_F(LuaCallHostUtilTest, SetLayerReachesEveryObjectBelowHoweverDeep) {
    SceneObject& root = SceneObject::Create("Root");
    SceneObject& child = SceneObject::Create("Child", &root.transform());
    SceneObject& grandchild = SceneObject::Create("Grandchild", &child.transform());
    SceneObject& sibling = SceneObject::Create("Sibling", &root.transform());
    // Has no parent, so it shows that the walk stays inside Root's tree.
    SceneObject& outside = SceneObject::Create("Outside");
    Run(R"(moon.LuaCallHostUtil.SetLayer(moon.SceneObject.Find("Root"), 5))");
    for (SceneObject* object : {&root, &child, &grandchild, &sibling}) EXPECT_EQ(object->layer(), 5) << object->name();
    EXPECT_EQ(outside.layer(), 0);
    // Passes a transform where the first call passed an object, so both argument kinds are
    // covered. Starting at Child, the new layer goes down to Grandchild, while Root above it keeps
    // 5.
    Run(R"(moon.LuaCallHostUtil.SetLayer(moon.SceneObject.Find("Root/Child").transform, 8))");
    EXPECT_EQ(grandchild.layer(), 8);
    EXPECT_EQ(root.layer(), 5);
}

TEST_F(LuaCallHostUtilTest, SetLayerReachesTheBottomOfAHierarchyDeeperThanTheStack) {
    SceneObject& root = SceneObject::Create("Root");
    SceneObject* bottom = &root;
    for (int i = 0; i < 200000; ++i) bottom = &SceneObject::Create("Level", &bottom->transform());
    Run(R"(moon.LuaCallHostUtil.SetLayer(moon.SceneObject.Find("Root"), 6))");
    EXPECT_EQ(bottom->layer(), 6);
}

TEST_F(LuaCallHostUtilTest, WriteOutTextNewWritesThePathAsGivenAndOnlyLogsAFailure) {
    std::string file = data.str() + "notes.txt";
    // The old text has 24 characters and the new one 3, so a write that did not truncate would
    // leave a visible tail behind "new".
    data.Write("notes.txt", "an older and longer text");
    Run("moon.LuaCallHostUtil.WriteOutTextNew('" + file + "', 'new')");
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "new") << "replaced";
    EXPECT_FALSE(std::filesystem::exists(data.path() / "out")) << "no out-dir prefix";

    std::filesystem::create_directory(data.path() / "sub");
    // A directory already holds this path, so it cannot be opened as a file. Run still expects the
    // chunk to succeed: the failure must show up as one console line and not as a Lua error.
    Run("moon.LuaCallHostUtil.WriteOutTextNew('" + data.str() + "sub', 'x')");  // a directory
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "IOException: cannot write " + data.str() + "sub"), 1);

}

TEST_F(LuaCallHostUtilTest, ValuesAndTheLoaderCountReachTheScripts) {
    // GetValue counts from zero, unlike Lua's own indexing: in a list of two, index 1 gives the
    // second vector (4, 5, 6) and index 2 is past the end and raises, which pcall turns into
    // false. Nothing has been loaded and the scene is empty, so both counters are 0, the object
    // lookup gives nil and the ray hits nothing.
    Run(R"(
        local list = {moon.Vector3(1, 2, 3), moon.Vector3(4, 5, 6)}
        local v = moon.LuaCallHostUtil.GetValue(list, 1)
        assert(v.x == 4 and v.z == 6)
        assert(not pcall(moon.LuaCallHostUtil.GetValue, list, 2))
        local info = moon.LuaCallHostUtil.GetXiaInfo()
        assert(info.AllCount == 0 and info.CurrCount == 0)
        assert(moon.LuaCallHostUtil.GetGO("ui/nothing") == nil)
        local hit, y = moon.LuaCallHostUtil.Raycast(moon.Vector3(0, 5, 0), moon.Vector3(0, -1, 0), 10, -1)
        assert(hit == false)
    )");
}

TEST_F(LuaCallHostUtilTest, AddMissingComponentAddsOnlyWhatIsMissing) {
    SceneObject& hero = SceneObject::Create("Hero", nullptr, TransformKind::Rect);
    // A second request returns the component added by the first. A nil object yields nil quietly,
    // whereas an unknown component name raises, hence the pcall.
    Run(R"(
        local util = moon.LuaCallHostUtil
        local hero = moon.SceneObject.Find("Hero")
        local image = util.AddMissingComponent(hero, "Image")
        assert(image ~= nil and hero:GetComponent("Image") == image)
        assert(util.AddMissingComponent(hero, "Image") == image, "the one already there")
        assert(util.AddMissingComponent(nil, "Image") == nil)
        assert(not pcall(util.AddMissingComponent, hero, "NoSuchComponent"))
    )");
    // Counted from C++ as well, since a duplicate Image on the object would not show in the
    // equality checks of the chunk.
    EXPECT_EQ(hero.GetComponents<Image>().size(), 1u);
}

TEST_F(LuaCallHostUtilTest, GetRectTransformAnswersAUiObjectsRectAndNilForOthers) {
    SceneObject& panel = SceneObject::Create("Panel", nullptr, TransformKind::Rect);
    SceneObject::Create("Hero");
    Run(R"(
        local rect = moon.LuaCallHostUtil.GetRectTransform(moon.SceneObject.Find("Panel"))
        assert(rect ~= nil and rect.sceneObject.name == "Panel")
        rect.sizeDelta = moon.Vector2(40, 30)
        rect:SetSizeWithCurrentAnchors(true, 60)
        assert(moon.LuaCallHostUtil.GetRectTransform(moon.SceneObject.Find("Hero")) == nil)
    )");
    const auto& rect = static_cast<const RectTransform&>(panel.transform());
    EXPECT_EQ(rect.sizeDelta.x, 60);
    EXPECT_EQ(rect.sizeDelta.y, 30);
}

TEST_F(LuaCallHostUtilTest, TheUiUnderThePointerAndTheGroupsToggleReachTheScripts) {
    SceneObject::Create("EventSystem").AddComponent<EventSystem>();
    auto& canvas = SceneObject::Create("Canvas", nullptr, TransformKind::Rect);
    canvas.AddComponent<Canvas>();
    // Adds an Image of the given size under the canvas. The sizes differ so that the pointer
    // position decides which images are hit, and the order of the calls decides which lies on top.
    auto place = [&](const std::string& name, Vector2 size) -> SceneObject& {
        auto& object = SceneObject::Create(name, &canvas.transform(), TransformKind::Rect);
        static_cast<RectTransform&>(object.transform()).sizeDelta = size;
        object.AddComponent<Image>();
        return object;
    };
    place("Back", {200, 200});
    place("Front", {50, 50});
    SceneObject& tabs = place("Tabs", {10, 10});
    auto* group = tabs.AddComponent<ToggleGroup>();
    // The toggles get no Image of their own, so they add nothing to the raycast lists below.
    for (const char* name : {"First", "Second"}) {
        auto* toggle = SceneObject::Create(name, &tabs.transform()).AddComponent<Toggle>();
        toggle->SetGroup(group);
    }
    // 30 units off centre is within Back's half width of 100 but beyond Front's 25 and Tabs' 5, so
    // Back is the single hit. The same chunk then checks that the group reports nil until one of
    // its toggles is switched on.
    Input::SetPointerPosition({30, 0});
    Run(R"(
        local hits = {}
        for _, graphic in ipairs(moon.LuaCallHostUtil.UIRaycastAll()) do hits[#hits + 1] = graphic.sceneObject.name end
        assert(table.concat(hits, ",") == "Back", table.concat(hits, ","))
        local group = moon.SceneObject.Find("Canvas/Tabs"):GetComponent("ToggleGroup")
        assert(moon.LuaCallHostUtil.GetCurrToggle(group) == nil)
        moon.SceneObject.Find("Canvas/Tabs/Second"):GetComponent("Toggle").isOn = true
        assert(moon.LuaCallHostUtil.GetCurrToggle(group).sceneObject.name == "Second")
    )");
    // At the centre all three images overlap. The result runs from the last one placed to the
    // first, because later siblings are drawn over earlier ones.
    Input::SetPointerPosition({0, 0});
    Run(R"(
        local hits = {}
        for _, graphic in ipairs(moon.LuaCallHostUtil.UIRaycastAll()) do hits[#hits + 1] = graphic.sceneObject.name end
        assert(table.concat(hits, ",") == "Tabs,Front,Back", "topmost first: " .. table.concat(hits, ","))
    )");
    // The pointer position is static and TearDown does not touch it, so it is put back here for
    // the tests that follow.
    Input::Reset();
}

}  // namespace
}  // namespace moon
