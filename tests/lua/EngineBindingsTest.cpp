// The engine's classes as scripts use them: scene objects and their transforms, the
// value types, time and the application, with the frame loop stepped by hand.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "lua/LuaEnv.h"
#include "LuaTestSupport.h"

namespace moon {
namespace {

using test::ConsoleCapture;
using test::ErrorText;
using test::Eval;
using test::RunLua;

// For tests that just need a frame to end. The time test steps by 0.25 instead, which a double
// holds exactly, so its sums can be compared without a tolerance.
constexpr double FRAME = 1.0 / 60.0;

class EngineBindingsTest : public testing::Test {
protected:
    // The quit test installs a handler that refers to a local vector, so the handler has to go
    // before another test could call it.
    void TearDown() override { Application::SetQuitHandler(nullptr); }

    // Declared before env, so the Lua state is closed first and whatever it still holds is
    // released while the engine is running.
    Engine engine;
    LuaEnv env;
};

TEST_F(EngineBindingsTest, ScriptsBuildAndSearchTheSceneTree) {
    // The chunk sets globals on purpose: they live in env, so the Eval calls below can name the
    // same objects.
    ASSERT_TRUE(RunLua(env, R"(
        root = moon.SceneObject('Root')
        child = moon.SceneObject.Create('Child', root.transform)
        grand = moon.SceneObject('Grand', child.transform)
        loose = moon.SceneObject.Create('Loose')
        root.layer = 5
        loose.name = 'Renamed'
    )"));
    SceneObject* grand = SceneObject::Find("Root/Child/Grand");
    ASSERT_NE(grand, nullptr);
    // The layer was set from Lua on Root and is read here through the C++ tree, so both sides work
    // on one object and not on copies.
    EXPECT_EQ(grand->transform().root().sceneObject().layer(), 5);
    ASSERT_NE(SceneObject::Find("Renamed"), nullptr);

    // The rawequal rows bypass any __eq metamethod. They hold only if a lookup hands back the very
    // Lua value the script already has, which is what lets scripts use objects as table keys.
    struct Case {
        const char* expression;
        bool expected;
    } cases[] = {
        {"rawequal(moon.SceneObject.Find('Root/Child'), child)", true},
        {"rawequal(moon.SceneObject.Find('Grand'), grand)", true},
        {"moon.SceneObject.Find('Missing') == nil", true},
        {"moon.SceneObject.Find('') == nil", true},
        {"rawequal(child.transform.parent, root.transform)", true},
        {"root.transform.parent == nil", true},
        {"root.transform.childCount == 1", true},
        {"rawequal(root.transform:GetChild(0), child.transform)", true},
        {"rawequal(root.transform:Find('Child/Grand'), grand.transform)", true},
        {"root.transform:Find('Child/Nope') == nil", true},
        {"rawequal(grand.transform.root, root.transform)", true},
        {"grand.transform:IsChildOf(root.transform)", true},
        {"root.transform:IsChildOf(grand.transform)", false},
        {"rawequal(grand:GetComponent('Transform'), grand.transform)", true},
        {"rawequal(grand:GetComponent('Component'), grand.transform)", true},
        {"grand:GetComponent('Nope') == nil", true},
        {"grand.transform.name == 'Grand'", true},
        {"type(grand.instanceId) == 'number'", true},
        {"loose.name == 'Renamed'", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval<bool>(env, c.expression), c.expected) << c.expression;
    EXPECT_EQ(Eval<int>(env, "grand.instanceId"), grand->instanceId());
    // Child indexes count from 0, unlike Lua's own tables, so with one child index 1 is already
    // out of range. The message gives both the index and the count.
    EXPECT_EQ(ErrorText(env, "root.transform:GetChild(1)"), "Transform:GetChild: child index 1 of 1");
}

// A script can nest objects deeper than the C stack could recurse; every walk up or
// down the hierarchy, and the objects' destruction at the engine's end, go without.
TEST_F(EngineBindingsTest, AHierarchyDeeperThanTheStackIsWalkedWithoutRecursion) {
    ASSERT_TRUE(RunLua(env, R"(
        local root = moon.SceneObject('DeepRoot')
        local t = root.transform
        t.localPosition = moon.Vector3(1, 0, 0)
        for i = 1, 200000 do
            t = moon.SceneObject('d', t).transform
            if i % 50000 == 0 then t.localPosition = moon.Vector3(0, 1, 0) end
        end
        deep = t
        assert(deep.position == moon.Vector3(1, 4, 0), tostring(deep.position))
        assert(deep:TransformPoint(moon.Vector3(0, 0, 1)) == moon.Vector3(1, 4, 1))
        assert(deep:InverseTransformPoint(moon.Vector3(1, 4, 0)) == moon.Vector3(0, 0, 0))
        root:SetActive(false)
        assert(not deep.sceneObject.activeInHierarchy)
        root:SetActive(true)
        assert(deep.sceneObject.activeInHierarchy)
        assert(moon.SceneObject.Find('nowhere') == nil)
        assert(deep.root == root.transform)
    )"));
    EXPECT_EQ(test::ErrorText(env, "deep.root:GetChild(2^32)"),
              "bad argument #1 to 'Transform:GetChild' (integer 4294967296 out of range -2147483648..2147483647)");
    EXPECT_EQ(test::ErrorText(env, "deep.sceneObject.layer = 2^40"),
              "bad value for 'SceneObject.layer' (integer 1099511627776 out of range -2147483648..2147483647)");
}

TEST_F(EngineBindingsTest, ActiveFlagsFollowTheHierarchy) {
    ASSERT_TRUE(RunLua(env, R"(
        root = moon.SceneObject('Root')
        child = moon.SceneObject('Child', root.transform)
        root:SetActive(false)
    )"));
    // The child keeps its own flag while its parent is switched off; just the effective flag
    // changes. That is why switching the parent back on restores the child without touching it.
    EXPECT_FALSE(Eval<bool>(env, "root.activeSelf"));
    EXPECT_TRUE(Eval<bool>(env, "child.activeSelf"));
    EXPECT_FALSE(Eval<bool>(env, "child.activeInHierarchy"));
    EXPECT_TRUE(Eval<bool>(env, "moon.SceneObject.Find('Child') == nil")) << "Find skips inactive objects";
    EXPECT_FALSE(SceneObject::Find("Root/Child"));
    ASSERT_TRUE(RunLua(env, "root:SetActive(true)"));
    EXPECT_TRUE(Eval<bool>(env, "child.activeInHierarchy"));
    // The flag can be read as a property but changed only through SetActive, so an assignment
    // raises an error instead of being silently ignored.
    EXPECT_EQ(ErrorText(env, "root.activeSelf = false"), "SceneObject has no writable member 'activeSelf'");
    EXPECT_EQ(ErrorText(env, "root:SetActive('no')"),
              "bad argument #1 to 'SceneObject:SetActive' (boolean expected, got string)");
}

TEST_F(EngineBindingsTest, SetParentOverloadsKeepWorldOrLocalPosition) {
    ASSERT_TRUE(RunLua(env, R"(
        parent = moon.SceneObject('Parent')
        parent.transform.localPosition = moon.Vector3(10, 0, 0)
        keepsWorld = moon.SceneObject('KeepsWorld')
        keepsWorld.transform.localPosition = moon.Vector3(1, 2, 3)
        keepsLocal = moon.SceneObject('KeepsLocal')
        keepsLocal.transform.localPosition = moon.Vector3(1, 2, 3)
        keepsWorld.transform:SetParent(parent.transform)
        keepsLocal.transform:SetParent(parent.transform, false)
    )"));
    // With the parent at x = 10, keeping the world position turns local x into 1 - 10 = -9, while
    // keeping the local position moves world x to 10 + 1 = 11. Leaving out the second argument of
    // SetParent means keeping the world position.
    struct Case {
        const char* expression;
        bool expected;
    } cases[] = {
        {"keepsWorld.transform.position == moon.Vector3(1, 2, 3)", true},
        {"keepsWorld.transform.localPosition == moon.Vector3(-9, 2, 3)", true},
        {"keepsLocal.transform.localPosition == moon.Vector3(1, 2, 3)", true},
        {"keepsLocal.transform.position == moon.Vector3(11, 2, 3)", true},
        {"parent.transform.childCount == 2", true},
        {"keepsLocal.transform:GetSiblingIndex() == 1", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval<bool>(env, c.expression), c.expected) << c.expression;

    // Passing nil detaches the transform and again keeps the world position: local -9 under the
    // parent at 10 becomes 1 at the root.
    ASSERT_TRUE(RunLua(env, "keepsLocal.transform:SetAsFirstSibling()\nkeepsWorld.transform:SetParent(nil)"));
    EXPECT_EQ(Eval<int>(env, "keepsLocal.transform:GetSiblingIndex()"), 0);
    EXPECT_TRUE(Eval<bool>(env, "keepsWorld.transform.parent == nil"));
    EXPECT_TRUE(Eval<bool>(env, "keepsWorld.transform.position == moon.Vector3(1, 2, 3)"));

    EXPECT_EQ(ErrorText(env, "keepsWorld.transform:SetParent(5)"),
              "no overload of 'Transform:SetParent' takes (number)");
    EXPECT_EQ(ErrorText(env, "keepsWorld.transform:SetParent(parent)"),
              "no overload of 'Transform:SetParent' takes (SceneObject)");
    // The overload is picked by exact argument types, so the number 1 does not pass for a boolean.
    // The message lists the types that were given.
    EXPECT_EQ(ErrorText(env, "keepsWorld.transform:SetParent(parent.transform, 1)"),
              "no overload of 'Transform:SetParent' takes (Transform, number)");

    // Parenting under one's own descendant is refused by the engine and logged.
    ConsoleCapture console;
    // RunLua succeeds because the refusal is a logged error and not a Lua error: the script goes
    // on and the tree stays as it was. The capture starts just above, so the count of one covers
    // this call alone.
    ASSERT_TRUE(RunLua(env, "parent.transform:SetParent(keepsLocal.transform)"));
    EXPECT_TRUE(Eval<bool>(env, "parent.transform.parent == nil"));
    EXPECT_EQ(console.OfKind(ConsoleKind::Error).size(), 1u);
}

TEST_F(EngineBindingsTest, TransformValuesAreVector3AndQuaternionCopies) {
    ASSERT_TRUE(RunLua(env, R"(
        t = moon.SceneObject('Mover').transform
        t.localPosition = moon.Vector3(1, 2, 3)
        copy = t.localPosition
        copy.x = 100
        t.localScale = moon.Vector3(2, 2, 2)
        t.localRotation = moon.Quaternion.Euler(0, 90, 0)
    )"));
    Transform& t = SceneObject::Find("Mover")->transform();
    EXPECT_EQ(t.localPosition, (Vector3{1, 2, 3})) << "changing a copy leaves the transform alone";
    EXPECT_EQ(t.localScale, (Vector3{2, 2, 2}));
    EXPECT_FLOAT_EQ(Eval<float>(env, "copy.x"), 100.0f);
    EXPECT_EQ(Eval<std::string>(env, "tostring(t.localPosition)"), "(1.000000, 2.000000, 3.000000)");
    EXPECT_TRUE(Eval<bool>(env, "t.lossyScale == moon.Vector3(2, 2, 2)"));
    // Scale comes first, then rotation, then position: (1,0,0) grows to (2,0,0), the turn of 90
    // degrees about y makes it (0,0,-2), and z ends at 3 - 2 = 1. The tolerance absorbs the
    // rounding of the rotation.
    EXPECT_NEAR(Eval<float>(env, "t:TransformPoint(moon.Vector3(1, 0, 0)).z"), 1.0f, 1e-5f);  // (1,2,3) + (0,0,-2)
    // Going to world space and back has to return the point, which checks that the inverse undoes
    // scale, rotation and position together.
    EXPECT_NEAR(Eval<float>(env, "t:InverseTransformPoint(t:TransformPoint(moon.Vector3(4, 5, 6))).y"), 5.0f, 1e-5f);

    t.localPosition = {7, 8, 9};
    EXPECT_FLOAT_EQ(Eval<float>(env, "t.localPosition.z"), 9.0f) << "each read sees the transform as it is now";
    EXPECT_EQ(ErrorText(env, "t.localPosition = 5"),
              "bad value for 'Transform.localPosition' (Vector3 expected, got number)");
    // lossyScale is derived from the whole parent chain, so it can be read but not set, unlike
    // localScale.
    EXPECT_EQ(ErrorText(env, "t.lossyScale = moon.Vector3()"), "Transform has no writable member 'lossyScale'");
}

TEST_F(EngineBindingsTest, ValueTypesComputeAndCompare) {
    // Missing Vector3 arguments count as 0, and a Quaternion without arguments is the identity.
    // The rows with math.abs go through sines and cosines, so they allow a small error where the
    // others compare exactly.
    struct Case {
        const char* expression;
        bool expected;
    } cases[] = {
        {"moon.Vector3(1, 2, 3) + moon.Vector3(1, 1, 1) == moon.Vector3(2, 3, 4)", true},
        {"moon.Vector3(1, 2, 3) - moon.Vector3(1, 1, 1) == moon.Vector3(0, 1, 2)", true},
        {"moon.Vector3(1, 2, 3) * 2 == moon.Vector3(2, 4, 6)", true},
        {"moon.Vector3(1, 2, 3) == moon.Vector3(1, 2, 3)", true},
        {"moon.Vector3(1, 2, 3) ~= moon.Vector3(1, 2, 4)", true},
        {"moon.Vector3() == moon.Vector3(0, 0, 0)", true},
        {"moon.Vector3(5) == moon.Vector3(5, 0, 0)", true},
        {"moon.Vector3.Scale(moon.Vector3(1, 2, 3), moon.Vector3(2, 3, 4)) == moon.Vector3(2, 6, 12)", true},
        {"moon.Vector2(1, 2) + moon.Vector2(3, 4) == moon.Vector2(4, 6)", true},
        {"moon.Vector2(1, 2) * 3 == moon.Vector2(3, 6)", true},
        {"moon.Quaternion() == moon.Quaternion.identity", true},
        {"moon.Quaternion(0, 0, 0, 1) == moon.Quaternion()", true},
        {"math.abs(moon.Quaternion.Euler(0, 90, 0):Rotate(moon.Vector3(1, 0, 0)).z + 1) < 1e-6", true},
        {"math.abs((moon.Quaternion.Euler(0, 90, 0) * moon.Quaternion.Euler(0, 90, 0):Inverse()).w - 1) < 1e-6", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval<bool>(env, c.expression), c.expected) << c.expression;

    // Setting a field changes the value v holds in place. Adding a zero vector then gives an equal
    // but separate value, so w.y is 20 while rawequal tells the two apart.
    ASSERT_TRUE(RunLua(env, "v = moon.Vector3(1, 2, 3)\nv.y = 20\nw = v + moon.Vector3()"));
    EXPECT_FLOAT_EQ(Eval<float>(env, "w.y"), 20.0f);
    EXPECT_FALSE(Eval<bool>(env, "rawequal(v, w)")) << "arithmetic answers a new value";

    // Lua passes the operands to a metamethod in written order, even when the right one supplies
    // it. So in 2 * vector the number is argument #1, and that order is refused, while vector * 2
    // works.
    struct Failure {
        const char* chunk;
        const char* message;
    } failures[] = {
        {"return moon.Vector3() + 1", "bad argument #2 to 'Vector3.__add' (Vector3 expected, got number)"},
        {"return 2 * moon.Vector3()", "bad argument #1 to 'Vector3.__mul' (Vector3 expected, got number)"},
        {"return moon.Vector3() * moon.Vector3()", "bad argument #2 to 'Vector3.__mul' (number expected, got Vector3)"},
        {"return moon.Vector3('x')", "bad argument #1 to 'Vector3()' (number expected, got string)"},
        {"return moon.Quaternion(1, 2)", "no overload of 'Quaternion()' takes (number, number)"},
    };
    for (const auto& f : failures) EXPECT_EQ(ErrorText(env, f.chunk), f.message) << f.chunk;
}

TEST_F(EngineBindingsTest, DestroyWaitsForTheEndOfTheFrameAndDestroyImmediateDoesNot) {
    ASSERT_TRUE(RunLua(env, R"(
        later = moon.SceneObject('Later')
        laterChild = moon.SceneObject('LaterChild', later.transform)
        now = moon.SceneObject('Now')
        moon.Object.Destroy(later)
        moon.Object.DestroyImmediate(now)
    )"));
    // A script still holds a Lua value for a destroyed object, so a comparison with nil would not
    // notice the end. IsNull asks whether the engine object behind it is alive.
    EXPECT_TRUE(Eval<bool>(env, "moon.IsNull(now)"));
    EXPECT_EQ(SceneObject::Find("Now"), nullptr);
    EXPECT_FALSE(Eval<bool>(env, "moon.IsNull(later)")) << "alive until the frame ends";
    EXPECT_EQ(Eval<std::string>(env, "later.name"), "Later");
    // Until the frame ends the whole subtree stays in the scene and can be found, so code running
    // later in the same frame may still meet it.
    ASSERT_NE(SceneObject::Find("Later/LaterChild"), nullptr);

    engine.Step(FRAME);
    EXPECT_TRUE(Eval<bool>(env, "moon.IsNull(later)"));
    EXPECT_TRUE(Eval<bool>(env, "moon.IsNull(laterChild)")) << "children go with their parent";
    EXPECT_EQ(SceneObject::Find("Later"), nullptr);

    // A transform goes only with its object; the engine refuses and says so.
    ConsoleCapture console;
    // The refusal is logged and not raised, so the chunk succeeds and the transform lives on with
    // its object.
    ASSERT_TRUE(RunLua(env, "kept = moon.SceneObject('Kept')\nmoon.Object.DestroyImmediate(kept.transform)"));
    EXPECT_FALSE(Eval<bool>(env, "moon.IsNull(kept.transform)"));
    ASSERT_EQ(console.OfKind(ConsoleKind::Error).size(), 1u);
    EXPECT_NE(console.OfKind(ConsoleKind::Error)[0].text.find("A transform cannot be destroyed"), std::string::npos);
}

TEST_F(EngineBindingsTest, KeptObjectsSurviveASceneLoad) {
    ASSERT_TRUE(RunLua(env, R"(
        kept = moon.SceneObject('Kept')
        moon.SceneObject.DontDestroyOnLoad(kept)
        dropped = moon.SceneObject('Dropped')
        nested = moon.SceneObject('Nested', dropped.transform)
    )"));
    // A nested object would go down with its parent anyway, so the call raises an error instead of
    // marking it.
    EXPECT_EQ(ErrorText(env, "moon.SceneObject.DontDestroyOnLoad(nested)"),
              "SceneObject.DontDestroyOnLoad: only a root object can be kept across scene loads");
    engine.LoadScene("Next");
    // One frame is stepped after the load before anything is checked, so the old scene's objects
    // have had a frame end in which to go.
    engine.Step(FRAME);
    EXPECT_FALSE(Eval<bool>(env, "moon.IsNull(kept)"));
    EXPECT_TRUE(Eval<bool>(env, "moon.IsNull(dropped)"));
    // Beyond surviving, the object is still found under the same Lua value, so references taken
    // before the load remain valid.
    EXPECT_TRUE(Eval<bool>(env, "rawequal(moon.SceneObject.Find('Kept'), kept)"));
}

TEST_F(EngineBindingsTest, TimeFollowsTheSteppedEngine) {
    EXPECT_EQ(Eval<int>(env, "moon.Time.frameCount"), 0);
    // Three steps of 0.25 add up to exactly 0.75, with no rounding.
    for (int i = 0; i < 3; ++i) engine.Step(0.25);
    EXPECT_EQ(Eval<int>(env, "moon.Time.frameCount"), 3);
    EXPECT_DOUBLE_EQ(Eval<double>(env, "moon.Time.time"), 0.75);
    EXPECT_DOUBLE_EQ(Eval<double>(env, "moon.Time.deltaTime"), 0.25);
    EXPECT_DOUBLE_EQ(Eval<double>(env, "moon.Time.unscaledTime"), 0.75);
    EXPECT_DOUBLE_EQ(Eval<double>(env, "moon.Time.fixedDeltaTime"), 0.02);

    ASSERT_TRUE(RunLua(env, "moon.Time.timeScale = 0.5"));
    EXPECT_DOUBLE_EQ(Time::timeScale(), 0.5);
    // At half scale a step of 0.25 advances game time by 0.125, while unscaledDeltaTime still
    // reports the full 0.25.
    engine.Step(0.25);
    EXPECT_DOUBLE_EQ(Eval<double>(env, "moon.Time.deltaTime"), 0.125);
    EXPECT_DOUBLE_EQ(Eval<double>(env, "moon.Time.unscaledDeltaTime"), 0.25);
    EXPECT_EQ(ErrorText(env, "moon.Time.frameCount = 1"), "moon.Time has no writable static member 'frameCount'");
}

TEST_F(EngineBindingsTest, QuitReachesTheQuitHandler) {
    std::vector<int> codes;
    Application::SetQuitHandler([&](int code) { codes.push_back(code); });
    ASSERT_TRUE(RunLua(env, "moon.Application.Quit(3)\nmoon.Application.Quit()\nafter = true"));
    // The second call gives no code and arrives as 0. The order of the list also shows that the
    // handler ran once per call, as the calls were made.
    EXPECT_EQ(codes, (std::vector<int>{3, 0}));
    EXPECT_TRUE(Eval<bool>(env, "after")) << "with a handler, the script goes on";
    EXPECT_EQ(ErrorText(env, "moon.Application.Quit('now')"), "no overload of 'Application.Quit' takes (string)");

    ConsoleCapture console;
    // Opening an address shows up as a single console line, which is what the test can observe.
    ASSERT_TRUE(RunLua(env, "moon.Application.OpenURL('http://127.0.0.1/help')"));
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0].text, "open url: http://127.0.0.1/help");
}

TEST(EngineBindingsWithoutEngineTest, SceneCallsFailCleanlyAndObjectsOutliveTheEngine) {
    // Uses no fixture, because the fixture would bring an engine. Here env is created first and
    // outlives the engine in the inner block.
    LuaEnv env;
    // Creating an object needs an engine and raises an error without one, whereas a search just
    // answers nil and the frame counter reads 0.
    EXPECT_EQ(ErrorText(env, "moon.SceneObject('Orphan')"), "SceneObject(): no engine is running");
    EXPECT_TRUE(Eval<bool>(env, "moon.SceneObject.Find('Orphan') == nil"));
    EXPECT_EQ(Eval<int>(env, "moon.Time.frameCount"), 0);

    {
        Engine engine;
        ASSERT_TRUE(RunLua(env, "held = moon.SceneObject('Held')\nheldTransform = held.transform"));
        EXPECT_FALSE(Eval<bool>(env, "moon.IsNull(held)"));
    }
    EXPECT_TRUE(Eval<bool>(env, "moon.IsNull(held)")) << "the engine's end destroyed the object scripts hold";
    EXPECT_TRUE(Eval<bool>(env, "moon.IsNull(heldTransform)"));
    // The global held still exists in Lua after its object is gone. Reading a member raises an
    // error that names the member and the type, and passing the object as an argument is refused
    // in the same way below.
    EXPECT_EQ(ErrorText(env, "return held.name"), "'SceneObject.name' called on a SceneObject that has been destroyed");
    EXPECT_EQ(ErrorText(env, "moon.Object.Destroy(held)"),
              "bad argument #1 to 'Object.Destroy' (the SceneObject has been destroyed)");
}

}  // namespace
}  // namespace moon
