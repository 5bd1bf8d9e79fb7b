// The object tables: the game's dt_*.lua data tables two folders above the application
// data path, rows run in a VM that has nothing but the row, and the lookups the editing
// tools make by type, group and position.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Console.h"
#include "engine/Paths.h"
#include "nav/MonsterTypeAttribute.h"
#include "support/TempDir.h"

namespace moon {
namespace {

using M = MonsterTypeAttribute;

// LC names the columns and each L1 line is one row. The bandit of group 102 stands between rows of
// group 101, so grouping cannot rely on neighbouring rows, and hp is a column that ObjConfig has
// no place for.
constexpr const char* MONSTERS = R"(-- monster sheet export
LC = {"id","name","Prefab","level","hp"}
L1 = {1010001,"野狼","monsters/wolf",5,100}
L1 = {1010002,"灰狼","",6,120}
L1 = {1020001,"山贼","monsters/bandit",10,300}
L1 = {1010003,"狼王","monsters/wolfking",12,900}
)";

// Columns in another order and no level column.
constexpr const char* NPCS = "LC = {\"name\",\"Prefab\",\"id\"}\r\n"
                             "L1 = {\"铁匠\",\"npcs/smith\",1010101}\r\n"
                             "L1 = {\"村长\",nil,1010102}\r\n";

// The only table besides the monsters with a level column.
constexpr const char* COLLECTS = R"(LC = {"id","name","Prefab","level"}
L1 = {1030001,"草药","collects/herb",1}
)";

// The ids start with 201 and 202, which would make two groups if transports were grouped like the
// other kinds.
constexpr const char* TRANSPORTS = R"(LC = {"id","name","Prefab"}
L1 = {2010001,"去主城","transports/gate"}
L1 = {2020001,"去野外","transports/gate"}
)";

// Writes Lua tables into a temporary folder and checks the static lookups made from them. The
// first lookup reads all four tables and the result stays until Clear, so tables have to be
// written before it. Collected console errors show which rows or files were left out.
class MonsterTypeAttributeTest : public testing::Test {
protected:
    void SetUp() override {
        // "../../GameLua" from a/b/c lands in a/GameLua inside the temp dir.
        std::filesystem::create_directories(root.path() / "a/b/c");
        Paths::SetApplicationDataPath((root.path() / "a/b/c").string());
        M::Clear();
    }
    // Clears the static tables and the data path, which would otherwise carry over into the next
    // test.
    void TearDown() override {
        M::Clear();
        Paths::SetApplicationDataPath("");
    }

    void WriteTable(std::string_view name, std::string_view text) const {
        root.Write("a/GameLua/Config/Excel/" + std::string(name), text);
    }
    void WriteAll() const {
        WriteTable("dt_monster.lua", MONSTERS);
        WriteTable("dt_npc.lua", NPCS);
        WriteTable("dt_collect.lua", COLLECTS);
        WriteTable("dt_transport.lua", TRANSPORTS);
    }

    test::TempDir root;
    std::vector<std::string> errors;
    // Stands after errors so that it is destroyed first and its callback never runs on a vector
    // that is gone.
    ScopedConsoleSubscription console{[this](const ConsoleLine& line) {
        if (line.kind == ConsoleKind::Error) errors.push_back(line.text);
    }};
};

TEST_F(MonsterTypeAttributeTest, MonstersAreGroupedByTheFirstThreeDigitsOfTheirIdInFileOrder) {
    WriteAll();
    EXPECT_EQ(M::GetMapIds(ObjType::怪物), (std::vector<std::string>{"101", "102"}));
    const auto& names = M::GetNames(ObjType::怪物, "101");
    ASSERT_EQ(names, (std::vector<std::string>{"野狼", "灰狼", "狼王"}));
    // Walks position to id and back again, then compares the config's name with the listed one.
    // This ties three lookups together: names and ids must stay parallel within a group, or an
    // editor choice would resolve to another object.
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        std::int32_t id = M::GetTypeId(ObjType::怪物, i, "101");
        EXPECT_EQ(M::GetDefaultIndex(ObjType::怪物, id, "101"), i);
        auto config = M::GetConfigByTypeId(ObjType::怪物, id);
        // Stops the test before the empty optional is dereferenced on the next line.
        ASSERT_TRUE(config) << id;
        EXPECT_EQ(config->name, names[static_cast<std::size_t>(i)]) << "a name sits at its id's position";
    }
    EXPECT_EQ(M::GetTypeId(ObjType::怪物, 0, "101"), 1010001);
    EXPECT_EQ(M::GetConfigByTypeId(ObjType::怪物, 1010001), (ObjConfig{1010001, "野狼", "monsters/wolf", 5}));
    EXPECT_EQ(M::GetConfigByTypeId(ObjType::怪物, 1010002)->Prefab, "");
    EXPECT_EQ(M::GetNames(ObjType::怪物, "102"), std::vector<std::string>{"山贼"});
    EXPECT_EQ(M::GetNames(ObjType::采集物, "103"), std::vector<std::string>{"草药"});
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
}

TEST_F(MonsterTypeAttributeTest, ColumnsComeFromTheHeaderAndATableWithoutLevelsGivesMinusOne) {
    WriteAll();
    // The NPC header puts the id last, so a reader that took columns by fixed position would fail
    // here. A missing level column gives -1, and a nil Prefab becomes an empty string in the next
    // check.
    EXPECT_EQ(M::GetConfigByTypeId(ObjType::Npc, 1010101), (ObjConfig{1010101, "铁匠", "npcs/smith", -1}));
    EXPECT_EQ(M::GetConfigByTypeId(ObjType::Npc, 1010102), (ObjConfig{1010102, "村长", "", -1}));
    EXPECT_EQ(M::GetConfigByTypeId(ObjType::跳转点, 2010001)->level, -1);
    EXPECT_EQ(M::GetConfigByTypeId(ObjType::采集物, 1030001)->level, 1);
}

TEST_F(MonsterTypeAttributeTest, OutOfRangeAndUnknownGroupsAnswerTheEmptyValues) {
    WriteAll();
    EXPECT_TRUE(M::GetNames(ObjType::怪物, "999").empty());
    // A failed id lookup answers 0 and a failed position lookup -1, since 0 is a valid position.
    // Position 3 is one past the three entries of group 101.
    EXPECT_EQ(M::GetTypeId(ObjType::怪物, 3, "101"), 0);
    EXPECT_EQ(M::GetTypeId(ObjType::怪物, -1, "101"), 0);
    EXPECT_EQ(M::GetTypeId(ObjType::怪物, 0, "999"), 0);
    EXPECT_EQ(M::GetDefaultIndex(ObjType::怪物, 1020001, "101"), -1) << "another group's id";
    EXPECT_EQ(M::GetDefaultIndex(ObjType::怪物, 1010001, "999"), -1);
    EXPECT_FALSE(M::GetConfigByTypeId(ObjType::Npc, 1010001)) << "a monster's id is no NPC";
}

TEST_F(MonsterTypeAttributeTest, TransportsAreOneFlatListWhateverTheGroup) {
    WriteAll();
    EXPECT_TRUE(M::GetMapIds(ObjType::跳转点).empty());
    // The group argument is ignored for transports, so any text gives the whole list, and
    // positions count through the file instead of within a group.
    EXPECT_EQ(M::GetNames(ObjType::跳转点, "anything"), (std::vector<std::string>{"去主城", "去野外"}));
    EXPECT_EQ(M::GetDefaultIndex(ObjType::跳转点, 2020001, ""), 1);
    EXPECT_EQ(M::GetDefaultIndex(ObjType::跳转点, 1010001, "101"), -1);
    EXPECT_EQ(M::GetTypeId(ObjType::跳转点, 1, "101"), 2020001);
    EXPECT_EQ(M::GetTypeId(ObjType::跳转点, 2, ""), 0);
    EXPECT_EQ(M::GetConfigByTypeId(ObjType::跳转点, 2020001)->name, "去野外");
}

TEST_F(MonsterTypeAttributeTest, TypesWithoutATableAnswerNothingWhateverIsAsked) {
    WriteAll();
    // The last two values are cast from plain numbers, so the lookups must cope with a type they
    // have no table for instead of indexing by it.
    const ObjType types[] = {ObjType::请选择类型, ObjType::出生点, static_cast<ObjType>(4), static_cast<ObjType>(99)};
    for (ObjType type : types) {
        SCOPED_TRACE(ToString(type));
        EXPECT_TRUE(M::GetMapIds(type).empty());
        for (const char* group : {"101", "102", ""}) EXPECT_TRUE(M::GetNames(type, group).empty()) << group;
        EXPECT_EQ(M::GetDefaultIndex(type, 1010001, "101"), -1);
        EXPECT_EQ(M::GetTypeId(type, 0, "101"), 0);
        EXPECT_FALSE(M::GetConfigByTypeId(type, 1010001));
        // Id 0 is what GetTypeId answers on a miss, so passing that answer on must not find a
        // config.
        EXPECT_FALSE(M::GetConfigByTypeId(type, 0));
    }
}

TEST_F(MonsterTypeAttributeTest, ARowThatIsNotPlainDataIsLoggedAndLeftOutAndTheRestAreRead) {
    struct Case {
        const char* name;
        const char* row;
    };
    // Each row must fail alone. The endless loop can only end through a limit on execution, and
    // doubling "x" 40 times would need 2^40 bytes, so memory needs a limit too. If os.exit ran, it
    // would end the test process itself. The id 4294967296 is 2^32, which would become 0 if it
    // were cut to 32 bits.
    const Case cases[] = {
        {"a syntax error", R"(L1 = {1019001,"x",,})"},
        {"no braces", R"(L1 = 1019001,"x")"},
        {"no integer id", R"(L1 = {"abc","x"})"},
        {"a fractional id", R"(L1 = {1019001.5,"x"})"},
        {"an id beyond 32 bits", R"(L1 = {4294967296,"x"})"},
        {"the os library", R"(L1 = {os.exit(1),"x"})"},
        {"the io library", R"(L1 = {io.open("/etc/passwd"):read("a"),"x"})"},
        {"loading code", R"(L1 = {load("return 1")(),"x"})"},
        {"running forever", R"(L1 = {(function() while true do end end)(),"x"})"},
        {"allocating without end",
         R"(L1 = {(function() local s = "x" for i = 1, 40 do s = s .. s end return #s end)(),"x"})"},
        {"not a table", R"(L1 = {1019001} myTable = 5 x = {})"},
    };
    std::string table = "LC = {\"id\",\"name\",\"Prefab\",\"level\"}\n"
                        "L1 = {1010001,\"野狼\",\"monsters/wolf\",5}\n";
    for (const Case& c : cases) table += std::string(c.row) + "\n";
    // A row may redefine the global GetTable; the rows after it are still read by the real one.
    table += "L1 = {1010002,\"灰狼\",\"\",6} function GetTable() return 1010009,\"fake\" end\n";
    table += "L1 = {1010003,\"狼王\",\"monsters/wolfking\",12}\n";
    WriteTable("dt_monster.lua", table);

    // Most bad rows use 1019001, which belongs to group 101, so one that slipped through would
    // show up in this list.
    EXPECT_EQ(M::GetNames(ObjType::怪物, "101"), (std::vector<std::string>{"野狼", "灰狼", "狼王"}));
    EXPECT_EQ(M::GetConfigByTypeId(ObjType::怪物, 1010003), (ObjConfig{1010003, "狼王", "monsters/wolfking", 12}));
    EXPECT_FALSE(M::GetConfigByTypeId(ObjType::怪物, 1019001));
    EXPECT_FALSE(M::GetConfigByTypeId(ObjType::怪物, 1010009));

    // One line per bad row, each naming its file and line, and three for the missing tables.
    std::size_t rowLines = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string where = "dt_monster.lua:" + std::to_string(i + 3);
        bool named = false;
        for (const std::string& line : errors) named = named || line.find(where) != std::string::npos;
        EXPECT_TRUE(named) << cases[i].name << " at " << where;
        rowLines += named;
    }
    EXPECT_EQ(rowLines, std::size(cases));
    // Eleven rows and three absent tables make 14 lines; the exact total also rules out a second
    // message for the same row.
    EXPECT_EQ(errors.size(), std::size(cases) + 3);
}

TEST_F(MonsterTypeAttributeTest, ALaterRowWithTheSameIdReplacesTheConfigAndIsListedAgain) {
    WriteTable("dt_monster.lua", "LC = {\"id\",\"name\"}\n"
                                 "L1 = {1010001,\"野狼\"}\n"
                                 "L1 = {1010001,\"恶狼\"}\n");
    EXPECT_EQ(M::GetConfigByTypeId(ObjType::怪物, 1010001)->name, "恶狼");
    // The list keeps both entries while the config by id is overwritten, so the two can disagree:
    // position 0 still shows the first name. The position lookup below answers with the first
    // match.
    EXPECT_EQ(M::GetNames(ObjType::怪物, "101"), (std::vector<std::string>{"野狼", "恶狼"}));
    EXPECT_EQ(M::GetDefaultIndex(ObjType::怪物, 1010001, "101"), 0);
}

TEST_F(MonsterTypeAttributeTest, MissingTablesLeaveTheirKindsEmptyUntilClearReadsThemAgain) {
    EXPECT_TRUE(M::GetMapIds(ObjType::怪物).empty());
    EXPECT_FALSE(M::GetConfigByTypeId(ObjType::跳转点, 2010001));
    // Asking for monsters alone already reads all four tables, and the transport lookup adds no
    // further lines.
    EXPECT_EQ(errors.size(), 4u) << "one line per table, read once";

    WriteAll();
    // Writing the files changes nothing yet, because the empty result of the first read is still
    // held.
    EXPECT_TRUE(M::GetMapIds(ObjType::怪物).empty());
    M::Clear();
    EXPECT_EQ(M::GetMapIds(ObjType::怪物), (std::vector<std::string>{"101", "102"}));
    EXPECT_EQ(M::GetNames(ObjType::跳转点, "").size(), 2u);
    M::Clear();
    // A reread that appended to the old lists would give six names here.
    EXPECT_EQ(M::GetNames(ObjType::怪物, "101").size(), 3u) << "a reread starts its lists afresh";
}

TEST_F(MonsterTypeAttributeTest, AGroupKeyIsTheFirstThreeCharactersOfTheDecimalId) {
    struct Case {
        std::int32_t id;
        const char* key;
    };
    // The key is cut from the text of the number, not calculated: 42 is shorter than three
    // characters and stays whole, and the minus sign of -1234 counts as one, leaving "-12".
    const Case cases[] = {{1010001, "101"}, {101, "101"}, {42, "42"}, {-1234, "-12"}};
    for (const Case& c : cases) EXPECT_EQ(M::GroupKey(c.id), c.key) << c.id;
}

}  // namespace
}  // namespace moon
