/*
 * Runs the scene through whole frames and checks the order of lifecycle calls, when objects appear
 * and vanish, how they are found, and how transforms combine. Components write their hooks into a
 * journal owned by the fixture, and each test empties it between actions so that a comparison
 * covers one action alone. Some effects are immediate, such as activation, while Start, updates
 * and deferred destruction need an engine step. Steps are given as seconds of game time and are
 * kept small where a fixed update would disturb the expected journal.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"

namespace moon {
namespace {

// Writes every lifecycle call into a shared journal as "<tag>.<hook>".
class Recorder : public Component {
public:
    Recorder(std::vector<std::string>& journal, std::string tag) : m_journal(journal), m_tag(std::move(tag)) {}

protected:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnApplicationPause(bool paused) override { Note(paused ? "Pause" : "Resume"); }
    void OnApplicationQuit() override { Note("Quit"); }

private:
    void Note(const char* hook) { m_journal.push_back(m_tag + "." + hook); }
    // A reference to the fixture's journal, which must outlive the component because OnDisable and
    // OnDestroy still write to it during teardown.
    std::vector<std::string>& m_journal;
    std::string m_tag;
};

// Throws while being attached, to show that the exception stays inside AddComponent and turns into
// a null result.
class Refuser : public Component {
protected:
    void OnAttach() override { throw std::runtime_error("refused"); }
};

class SceneTest : public testing::Test {
protected:
    std::vector<std::string> journal;  // outlives the engine, whose end destroys the recorders
    Engine engine{EngineOptions{.fixedDeltaTime = 0.02}};

    // Hands over the entries so far and leaves the journal empty, so the next comparison sees only
    // later calls.
    std::vector<std::string> TakeJournal() { return std::exchange(journal, {}); }
};

using Journal = std::vector<std::string>;

TEST_F(SceneTest, LifecycleOrderAcrossFrames) {
    auto& object = SceneObject::Create("A");
    object.AddComponent<Recorder>(journal, "a");
    EXPECT_EQ(TakeJournal(), (Journal{"a.Awake", "a.OnEnable"}));

    // Awake and OnEnable ran inside AddComponent, while Start waits for the first frame and runs
    // once, before the first Update.
    engine.Step(0.01);
    EXPECT_EQ(TakeJournal(), (Journal{"a.Start", "a.Update", "a.LateUpdate"}));
    engine.Step(0.01);  // 0.02 of game time: one fixed step
    // The fixed step comes after both updates of the frame in which enough time has gathered, and
    // Start is not repeated.
    EXPECT_EQ(TakeJournal(), (Journal{"a.Update", "a.LateUpdate", "a.FixedUpdate"}));

    engine.Pause(true);
    engine.Quit();
    EXPECT_EQ(TakeJournal(), (Journal{"a.Pause", "a.Quit"}));
    EXPECT_TRUE(engine.quitting());
}

TEST_F(SceneTest, InactiveObjectsAwakeOnlyWhenActivatedAndDisableTheirSubtree) {
    auto& parent = SceneObject::Create("P");
    auto& child = SceneObject::Create("C", &parent.transform());
    // The child stays active in itself but not in the hierarchy, so a component added now gets no
    // hook at all until the parent is activated.
    parent.SetActive(false);
    child.AddComponent<Recorder>(journal, "c");
    engine.Step(0.01);
    EXPECT_TRUE(TakeJournal().empty());
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_TRUE(child.activeSelf());

    parent.SetActive(true);
    EXPECT_EQ(TakeJournal(), (Journal{"c.Awake", "c.OnEnable"}));
    parent.SetActive(false);
    EXPECT_EQ(TakeJournal(), (Journal{"c.OnDisable"}));
}

TEST_F(SceneTest, DisabledComponentSkipsUpdateButKeepsItsObject) {
    auto& object = SceneObject::Create("A");
    auto* recorder = object.AddComponent<Recorder>(journal, "a");
    // A step of 0.001 stays far below the fixed step of 0.02, so no FixedUpdate slips into the
    // journal.
    engine.Step(0.001);
    TakeJournal();
    recorder->SetEnabled(false);
    engine.Step(0.001);
    EXPECT_EQ(TakeJournal(), (Journal{"a.OnDisable"}));
    EXPECT_FALSE(recorder->isActiveAndEnabled());
}

TEST_F(SceneTest, DestroyWaitsForTheEndOfTheFrameAndHandlesGoAbsent) {
    auto& parent = SceneObject::Create("P");
    auto& child = SceneObject::Create("C", &parent.transform());
    child.AddComponent<Recorder>(journal, "c");
    // Handles are taken instead of raw pointers because they can be asked after the objects are
    // gone; a raw pointer would dangle.
    Handle<SceneObject> parentHandle(&parent);
    Handle<SceneObject> childHandle(&child);
    Handle<Recorder> recorderHandle(child.GetComponent<Recorder>());
    TakeJournal();

    Object::Destroy(&parent);
    EXPECT_TRUE(parentHandle);  // still there until the frame ends
    engine.Step(0.001);
    auto j = TakeJournal();
    // The object lives through the frame, so Start and updates may be recorded first. Only the
    // last two entries are fixed: disable, then destroy.
    ASSERT_GE(j.size(), 2u);
    EXPECT_EQ(j[j.size() - 2], "c.OnDisable");
    EXPECT_EQ(j.back(), "c.OnDestroy");
    EXPECT_FALSE(parentHandle);
    EXPECT_FALSE(childHandle);
    EXPECT_FALSE(recorderHandle);
    EXPECT_EQ(recorderHandle.get(), nullptr);
    EXPECT_EQ(SceneObject::Find("P"), nullptr);
}

TEST_F(SceneTest, DestroyImmediateOfOneComponentLeavesTheObject) {
    auto& object = SceneObject::Create("A");
    auto* recorder = object.AddComponent<Recorder>(journal, "a");
    TakeJournal();
    Object::DestroyImmediate(recorder);
    EXPECT_EQ(TakeJournal(), (Journal{"a.OnDisable", "a.OnDestroy"}));
    EXPECT_EQ(object.GetComponent<Recorder>(), nullptr);

    Object::DestroyImmediate(&object.transform());  // refused: the transform goes with its object
    EXPECT_NE(object.GetComponent<Transform>(), nullptr);
}

TEST_F(SceneTest, AComponentThatRefusesCreationIsNotAdded) {
    auto& object = SceneObject::Create("A");
    EXPECT_EQ(object.AddComponent<Refuser>(), nullptr);
    EXPECT_EQ(object.GetComponent<Refuser>(), nullptr);
    engine.Step(0.01);
}

TEST_F(SceneTest, FindByNameAndPathSeesOnlyActiveObjects) {
    auto& root = SceneObject::Create("LoadingPart");
    auto& panel = SceneObject::Create("Panel", &root.transform());
    auto& bar = SceneObject::Create("Bar", &panel.transform());
    // A bare name matches at any depth, so "Bar" is found, while a leading slash ties the path to
    // a root object, so "/Panel" is not. The empty path finds nothing.
    struct Case {
        const char* path;
        SceneObject* expected;
    } cases[] = {
        {"LoadingPart", &root}, {"Bar", &bar}, {"LoadingPart/Panel/Bar", &bar}, {"/LoadingPart/Panel", &panel},
        {"/Panel", nullptr},    {"Missing", nullptr}, {"LoadingPart/Missing", nullptr}, {"", nullptr},
    };
    for (auto& c : cases) EXPECT_EQ(SceneObject::Find(c.path), c.expected) << c.path;

    panel.SetActive(false);
    EXPECT_EQ(SceneObject::Find("Bar"), nullptr);
    EXPECT_EQ(SceneObject::Find("LoadingPart/Panel"), nullptr);
    EXPECT_EQ(root.transform().Find("Panel/Bar"), &bar.transform());  // a transform sees inactive children
}

TEST_F(SceneTest, SceneLoadDestroysAllButKeptObjectsAndRunsTheBuilder) {
    auto& kept = SceneObject::Create("MainController");
    // The mark must be set before the load, since everything unmarked in the old scene is
    // destroyed, including "LoadingPart".
    SceneObject::DontDestroyOnLoad(kept);
    auto& dropped = SceneObject::Create("LoadingPart");
    dropped.AddComponent<Recorder>(journal, "d");
    Handle<SceneObject> droppedHandle(&dropped);
    engine.RegisterScene("Main", [](Scene&) { SceneObject::Create("Hud"); });

    engine.LoadScene("Main");
    // The load is checked only after a step, by which time the old objects are gone and the
    // builder has filled the new scene.
    engine.Step(0.01);
    EXPECT_EQ(engine.activeScene().name(), "Main");
    EXPECT_FALSE(droppedHandle);
    EXPECT_EQ(SceneObject::Find("MainController"), &kept);
    EXPECT_NE(SceneObject::Find("Hud"), nullptr);
}

TEST_F(SceneTest, ReparentingKeepsWorldPositionAndRefusesCycles) {
    auto& a = SceneObject::Create("A");
    auto& b = SceneObject::Create("B");
    a.transform().localPosition = {10, 0, 0};
    a.transform().localScale = {2, 2, 2};
    b.transform().localPosition = {14, 4, 0};

    b.transform().SetParent(&a.transform());
    // The local position is recomputed to keep the world position: (14 - 10) / 2 = 2 and (4 - 0) /
    // 2 = 2. The local scale likewise becomes 0.5, so that 2 * 0.5 gives the world scale 1.
    EXPECT_EQ(b.transform().localPosition, (Vector3{2, 2, 0}));
    EXPECT_EQ(b.transform().position(), (Vector3{14, 4, 0}));
    EXPECT_EQ(b.transform().lossyScale(), (Vector3{1, 1, 1}));

    a.transform().SetParent(&b.transform());  // would make a cycle
    EXPECT_EQ(a.transform().parent(), nullptr);

    auto& c = SceneObject::Create("C", &a.transform());
    // C was added after B; moving it to the front shifts B from index 0 to 1.
    c.transform().SetAsFirstSibling();
    EXPECT_EQ(c.transform().GetSiblingIndex(), 0);
    EXPECT_EQ(b.transform().GetSiblingIndex(), 1);
}

TEST_F(SceneTest, RectFollowsAnchorsOfItsParent) {
    auto& canvas = SceneObject::Create("Canvas", nullptr, TransformKind::Rect);
    auto& canvasRect = static_cast<RectTransform&>(canvas.transform());
    canvasRect.sizeDelta = {1280, 720};
    auto& bar = SceneObject::Create("Bar", &canvas.transform(), TransformKind::Rect);
    auto& barRect = static_cast<RectTransform&>(bar.transform());
    barRect.anchorMin = {0, 0};
    barRect.anchorMax = {1, 0};
    barRect.sizeDelta = {-40, 20};
    barRect.pivot = {0.5f, 0};
    // The anchors span the parent's full width, so the width is 1280 - 40 = 1240. Vertically they
    // coincide, so the height is sizeDelta's 20 alone. The pivot is the origin: x starts at -0.5 *
    // 1240 = -620 and y at 0.
    EXPECT_EQ(barRect.rect(), (Rect{-620, 0, 1240, 20}));
    // With the anchors left as they are, a width of 100 takes a sizeDelta.x of 100 - 1280 = -1180.
    barRect.SetSizeWithCurrentAnchors(true, 100);
    EXPECT_EQ(barRect.rect().width, 100);
}

}  // namespace
}  // namespace moon
