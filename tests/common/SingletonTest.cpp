/*
 * Exercises the two ways a singleton comes into being: a plain object built on first use, and
 * components that live on scene objects and are recorded when added. The fixture gives each scene
 * test its own Engine and collects the console lines it prints, so a test can check the messages
 * as well as the record. Each test leaves its component destroyed, or relies on the fixture's
 * engine going away, before the next one starts.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/Singleton.h"
#include "common/SingletonComponent.h"
#include "common/SingletonSpawningComponent.h"
#include "engine/Console.h"
#include "engine/Engine.h"

namespace moon {

class Counter : public Singleton<Counter> {
public:
    void Init() override { ++inits; }
    int inits = 0;
};

class Panel : public SingletonComponent<Panel> {};
class Manager : public SingletonSpawningComponent<Manager> {};

namespace {

class SingletonTest : public testing::Test {
protected:
    void SetUp() override { Log::IsGmShowLog = true; }  // the open/close lines are debug lines
    void TearDown() override { Log::Reset(); }

    std::vector<ConsoleLine> lines;
    // Must stay below lines, which its callback fills, and above engine: members are destroyed in
    // reverse order, so the engine goes first, while the callback and its vector still exist.
    ScopedConsoleSubscription capture{[this](const ConsoleLine& line) { lines.push_back(line); }};
    Engine engine;

    // Matches any part of a line of the given kind, so a caller may leave out what comes before or
    // after the text.
    bool Logged(ConsoleKind kind, const std::string& text) const {
        for (auto& l : lines) {
            if (l.kind == kind && l.text.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

TEST(PlainSingletonTest, OneInstanceFromManyThreadsInitialisedOnce) {
    std::vector<std::thread> threads;
    std::vector<Counter*> seen(8);
    // Each thread writes only its own slot of a vector sized beforehand, so no lock is needed; the
    // joins below finish those writes before they are read.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = &Counter::Instance(); });
    for (auto& t : threads) t.join();
    for (auto* s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_TRUE(Counter::Exists());
    EXPECT_EQ(Counter::Instance().inits, 1);
}

TEST_F(SingletonTest, ASecondComponentIsRefusedAndTheFirstStaysRecorded) {
    auto& first = SceneObject::Create("LoginPanel(Clone)");
    auto* panel = first.AddComponent<Panel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Panel::Instance(), panel);
    EXPECT_TRUE(Panel::Exists());
    EXPECT_TRUE(Panel::Active());

    auto& second = SceneObject::Create("Other");
    EXPECT_EQ(second.AddComponent<Panel>(), nullptr);
    EXPECT_TRUE(Logged(ConsoleKind::Exception, "Cannot have two instances of a SingletonComponent : Panel."));
    EXPECT_TRUE(Logged(ConsoleKind::Log, "这个是panelLoginPanel"));
    // The opening line is printed for the refused component too, so it does not prove that the
    // component was kept.
    EXPECT_TRUE(Logged(ConsoleKind::Log, "这个是panelOther"));
    EXPECT_EQ(Panel::Instance(), panel);

    first.SetActive(false);
    EXPECT_FALSE(Panel::Active());

    Object::DestroyImmediate(&second);  // not the recorded one: the record stays
    EXPECT_EQ(Panel::Instance(), panel);
    panel->DestroyImmediate();
    EXPECT_EQ(Panel::Instance(), nullptr);
    EXPECT_FALSE(Panel::Exists());
    EXPECT_TRUE(Logged(ConsoleKind::Log, "关闭是panelLoginPanel"));
}

TEST_F(SingletonTest, ComponentHelpersFindChildrenAndAddOnce) {
    auto& root = SceneObject::Create("Root");
    auto* panel = root.AddComponent<Panel>();
    // The inner Create makes "Panel" under Root and the outer one puts "Bar" under that, which
    // gives the path "Panel/Bar" looked up from Root below.
    auto& child = SceneObject::Create("Bar", &SceneObject::Create("Panel", &root.transform()).transform());
    auto* childPanel = child.AddComponent<Manager>();
    EXPECT_EQ(panel->GetComponent<Manager>("Panel/Bar"), childPanel);
    EXPECT_EQ(panel->GetComponent<Manager>("Panel/Missing"), nullptr);
    EXPECT_EQ(&panel->CachedTransform(), &root.transform());
    // Asking through a component returns the one already there, whereas SceneObject::AddComponent
    // gives nullptr for a second Panel.
    EXPECT_EQ(panel->AddComponent<Panel>(), panel);
}

TEST_F(SingletonTest, SpawningComponentMakesItsOwnKeptObjectOnce) {
    Manager* manager = Manager::Instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(Manager::Instance(), manager);
    EXPECT_EQ(manager->name(), "Singleton Manager");
    EXPECT_EQ(&manager->sceneObject().scene(), &engine.keptScene());
    EXPECT_TRUE(Manager::Exists());

    EXPECT_EQ(SceneObject::Create("Stray").AddComponent<Manager>(), nullptr);
    Object::DestroyImmediate(&manager->sceneObject());
    EXPECT_FALSE(Manager::Exists());
}

TEST_F(SingletonTest, SpawningComponentDuringQuitGivesNoneAndCreatesNothing) {
    // Quitting comes before the first Instance call, so there is no earlier manager to return and
    // empty roots in both scenes show that none was made.
    engine.Quit();
    EXPECT_EQ(Manager::Instance(), nullptr);
    EXPECT_TRUE(engine.keptScene().roots().empty());
    EXPECT_TRUE(engine.activeScene().roots().empty());
}

}  // namespace
}  // namespace moon
