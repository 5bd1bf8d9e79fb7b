// ObjInfo shows the thing it stands for: named after its config (or its type when it has
// none) with the config's template from the built-in resources under it, turned about the
// vertical axis. Map scenes written as templates carry MapInfo and ObjInfo.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ComponentRegistry.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/Paths.h"
#include "engine/SceneObject.h"
#include "engine/TemplateInstantiate.h"
#include "engine/Transform.h"
#include "nav/MapComponents.h"
#include "nav/MapInfo.h"
#include "nav/MonsterTypeAttribute.h"
#include "nav/ObjInfo.h"
#include "support/TempDir.h"

namespace moon {
namespace {

// Checks how ObjInfo::Init turns a type and an id into a shown child object. SetUp lays out a
// temporary tree with the config tables and the template resources, and Placed makes an object
// that already has a child. Init then looks up the row, renames the object, clears its children,
// loads the template and instantiates it, and the tests stop this chain at its different steps.
// Console errors are collected so that silent outcomes can be told from reported ones. The table
// data and the data path are static, so both are reset around each test.
constexpr const char* MONSTERS = R"(LC = {"id","name","Prefab","level"}
L1 = {1010001,"野狼","monsters/wolf",5}
L1 = {1010002,"灰狼","",6}
L1 = {1010003,"狼王","monsters/missing",12}
L1 = {1010004,"石像","monsters/broken",1}
L1 = {1010005,"稻草","monsters/notes",1}
)";

// The template root is authored somewhere else; Init puts it at the origin all the same.
constexpr const char* WOLF = R"({"name": "Wolf",
    "transform": {"localPosition": [3, 4, 5], "localRotation": [0, 10, 0]},
    "children": [{"name": "Body"}]})";

class ObjInfoTest : public testing::Test {
protected:
    void SetUp() override {
        // a/b/c is both the application package (a directory one) and the point the
        // tables are found from, two folders up.
        std::filesystem::path app = root.path() / "a/b/c";
        std::filesystem::create_directories(app);
        Paths::SetApplicationDataPath(app.string());
        // The tables sit under a, two folders above a/b/c. The third column of a row is a resource
        // path without an extension: "monsters/wolf" leads to the wolf.template.json written
        // below.
        root.Write("a/GameLua/Config/Excel/dt_monster.lua", MONSTERS);
        // The other tables exist but hold no rows, so a config can come only from the monster
        // table.
        for (const char* other : {"dt_npc.lua", "dt_collect.lua", "dt_transport.lua"}) {
            root.Write(std::string("a/GameLua/Config/Excel/") + other, "");
        }
        root.Write("a/b/c/assets/Resources/monsters/wolf.template.json", WOLF);
        // This text is a well-formed template that names an unregistered component. It therefore
        // loads and fails only when instantiated, unlike the missing template and the text file.
        root.Write("a/b/c/assets/Resources/monsters/broken.template.json",
                   R"({"name": "Broken", "components": [{"type": "NoSuchComponent"}]})");
        root.Write("a/b/c/assets/Resources/monsters/notes.txt", "not a template");
        // Rows read by an earlier test would otherwise outlive it and hide the files just written.
        MonsterTypeAttribute::Clear();
    }
    // Runs while root still exists, so the static state is reset before the folder it was read
    // from goes away.
    void TearDown() override {
        MonsterTypeAttribute::Clear();
        Paths::SetApplicationDataPath("");
    }

    // A placed object that already shows something from before.
    ObjInfo& Placed(ObjType type, std::int32_t typeId) {
        SceneObject& object = SceneObject::Create("Placed");
        // The extra child lets the tests see that Init clears old children even when it has
        // nothing to show in their place.
        SceneObject::Create("Leftover", &object.transform());
        auto* info = object.AddComponent<ObjInfo>();
        info->Type = type;
        info->TypeId = typeId;
        return *info;
    }

    // Members are destroyed in reverse order: the subscription ends before the errors vector it
    // writes to, and the engine goes before the folder.
    test::TempDir root;
    Engine engine;
    std::vector<std::string> errors;
    // Only error lines are kept, so other console output does not disturb the counts.
    ScopedConsoleSubscription console{[this](const ConsoleLine& line) {
        if (line.kind == ConsoleKind::Error) errors.push_back(line.text);
    }};
};

TEST_F(ObjInfoTest, InitShowsTheConfigsTemplateAtTheOriginTurnedByYRotation) {
    ObjInfo& info = Placed(ObjType::怪物, 1010001);
    // Init reads this field when it places the template, so it has to be set first.
    info.YRotation = 90;
    // The handle turns false once its object is destroyed, which a plain pointer could not tell.
    Handle<SceneObject> leftover(&info.transform().GetChild(0)->sceneObject());
    info.Init();

    EXPECT_FALSE(leftover) << "children from before go at once";
    EXPECT_EQ(info.name(), "野狼");
    ASSERT_TRUE(info.config);
    EXPECT_EQ(*info.config, (ObjConfig{1010001, "野狼", "monsters/wolf", 5}));
    ASSERT_TRUE(info.Prefab);
    ASSERT_EQ(info.transform().childCount(), 1);
    Transform& shown = *info.transform().GetChild(0);
    EXPECT_EQ(shown.name(), "Wolf");
    EXPECT_EQ(info.CachedGo.get(), &shown.sceneObject());
    // The template root is authored at (3, 4, 5) and turned by 10 degrees. Init replaces both
    // values instead of adding to them, so the angle is 90 and not 100.
    EXPECT_EQ(shown.localPosition, (Vector3{0, 0, 0}));
    EXPECT_EQ(shown.localRotation, Quaternion::Euler(0, 90, 0));
    EXPECT_NE(shown.Find("Body"), nullptr);

    // Turns the object already shown without touching the stored field, which stays at 90.
    info.UpdateYRotation(45);
    EXPECT_EQ(shown.localRotation, Quaternion::Euler(0, 45, 0));
    EXPECT_EQ(info.YRotation, 90.0f);

    // TypeId still names the wolf, but the new type has no table, so the id is not looked up. This
    // Init destroys the object behind shown, and that reference must not be used afterwards.
    info.Type = ObjType::出生点;
    info.Init();
    EXPECT_FALSE(info.CachedGo);
    EXPECT_EQ(info.transform().childCount(), 0);
    EXPECT_EQ(info.name(), "出生点");
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
}

TEST_F(ObjInfoTest, InitShowsNothingWithoutAConfigOrWithoutATemplateThatInstantiates) {
    // The three result fields tell how far Init got: a row was found, its template was loaded, and
    // how many errors were logged on the way.
    struct Case {
        const char* name;
        ObjType type;
        std::int32_t typeId;
        const char* objectName;
        bool hasConfig;
        bool prefabLoaded;
        std::size_t errorLines;
    };
    // A missing row or an empty template path is silent; a template that was named but cannot be
    // shown logs one error. Take 1010004: the row is found and the object renamed, the template
    // loads so Prefab is set, then the unknown component stops instantiation and CachedGo stays
    // empty. Without a config the name falls back to the type's name, or to its number, as with
    // the cast value 4.
    const Case cases[] = {
        {"a spawn point has no table", ObjType::出生点, 0, "出生点", false, false, 0},
        {"nothing chosen yet", ObjType::请选择类型, 1010001, "请选择类型", false, false, 0},
        {"a monster id the table lacks", ObjType::怪物, 1019999, "怪物", false, false, 0},
        {"a type this build has no name for", static_cast<ObjType>(4), 1010001, "4", false, false, 0},
        {"a config without a template", ObjType::怪物, 1010002, "灰狼", true, false, 0},
        {"a template the resources lack", ObjType::怪物, 1010003, "狼王", true, false, 1},
        {"a template that does not instantiate", ObjType::怪物, 1010004, "石像", true, true, 1},
        {"a resource that is no template", ObjType::怪物, 1010005, "稻草", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is shared by all cases, so it is emptied to make errorLines count this Init
        // alone.
        errors.clear();
        ObjInfo& info = Placed(c.type, c.typeId);
        info.Init();
        EXPECT_EQ(info.name(), c.objectName);
        EXPECT_EQ(info.config.has_value(), c.hasConfig);
        EXPECT_EQ(info.Prefab != nullptr, c.prefabLoaded);
        EXPECT_FALSE(info.CachedGo);
        // Zero here means two things: Leftover was removed, and a failed instantiation left no
        // half-built child.
        EXPECT_EQ(info.transform().childCount(), 0);
        EXPECT_EQ(errors.size(), c.errorLines);

        // With nothing shown, turning must do nothing and must not bring the object back.
        info.UpdateYRotation(30);
        EXPECT_EQ(info.transform().childCount(), 0);
    }
}

TEST_F(ObjInfoTest, AMapSceneTemplateCarriesMapInfoAndObjInfoData) {
    // Components in a template are found by type name, so they must be registered before
    // Instantiate runs.
    RegisterMapComponents(ComponentRegistry::Instance());
    // Enum fields are written as numbers: Type 2 arrives as 跳转点 and 3 as 怪物. MapId is a number on
    // MapInfo but a string on ObjInfo, so the JSON has to quote it there.
    TemplateAsset town("maps/town", R"({"name": "Town",
        "components": [{"type": "MapInfo", "fields": {"MapId": 101, "MapLevel": 3}}],
        "children": [{"name": "Gate", "components": [{"type": "ObjInfo", "fields": {"Type": 2, "TypeId": 2010001,
              "ToMapId": 102, "ToX": 7, "ToY": 8, "TransType": 1, "Params": 5, "MapId": "201"}}]},
          {"name": "Wolf", "components": [{"type": "ObjInfo", "fields": {"Type": 3, "TypeId": 1010001}}]}]})");
    // The callback answers nullptr to whatever it is asked; the town text holds only plain values
    // and needs nothing from it.
    auto made = Instantiate(town, nullptr, [](std::string_view, std::string_view) { return nullptr; });
    ASSERT_TRUE(made) << made.error();
    SceneObject& map = *made;

    auto* mapInfo = map.GetComponent<MapInfo>();
    ASSERT_NE(mapInfo, nullptr);
    EXPECT_EQ(mapInfo->MapId, 101);
    EXPECT_EQ(mapInfo->MapLevel, 3);
    EXPECT_EQ(mapInfo->MapType, 1) << "left out, it keeps its default";

    auto* gate = map.transform().Find("Gate")->sceneObject().GetComponent<ObjInfo>();
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->Type, ObjType::跳转点);
    EXPECT_EQ(gate->TypeId, 2010001);
    EXPECT_EQ(gate->ToMapId, 102);
    EXPECT_EQ(gate->ToX, 7);
    EXPECT_EQ(gate->ToY, 8);
    EXPECT_EQ(gate->TransType, 1);
    EXPECT_EQ(gate->Params, 5);
    EXPECT_EQ(gate->MapId, "201");

    auto* wolf = map.transform().Find("Wolf")->sceneObject().GetComponent<ObjInfo>();
    ASSERT_NE(wolf, nullptr);
    // Instantiating fills in the fields only. Init is a separate step, and until it runs no child
    // is made.
    EXPECT_EQ(wolf->transform().childCount(), 0) << "a loaded map reads no table until the tools ask";
    wolf->Init();
    ASSERT_TRUE(wolf->CachedGo);
    // The template gave no YRotation, so this is the field's default of 180, again in place of the
    // wolf root's own 10 degrees.
    EXPECT_EQ(wolf->CachedGo->transform().localRotation, Quaternion::Euler(0, 180, 0));
}

}  // namespace
}  // namespace moon
