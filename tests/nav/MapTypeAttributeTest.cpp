// The map type sheet: GB2312 "name=number" pieces three folders above the application
// data path, read once into parallel lists; pieces that are not name=number are logged
// and left out.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Console.h"
#include "engine/Paths.h"
#include "nav/MapTypeAttribute.h"
#include "support/TempDir.h"

namespace moon {
namespace {

// Writes a sheet into a temporary folder, points the application data path at it and checks what
// the static MapTypeAttribute lists hold afterwards. The lists are filled on the first lookup and
// kept until Clear, so a test must write its sheet before it asks for anything. Error lines from
// the console are collected to count the pieces that were rejected.
class MapTypeAttributeTest : public testing::Test {
protected:
    void SetUp() override {
        // "../../../ExcelConfig" from a/b/c lands in the temp dir itself.
        std::filesystem::create_directories(root.path() / "a/b/c");
        // The folders a/b/c really exist because a path that climbs through them with ".." may be
        // resolved by the file system.
        Paths::SetApplicationDataPath((root.path() / "a/b/c").string());
        MapTypeAttribute::Clear();
    }
    // The lists and the path are static and outlive the fixture, so both are reset to keep them
    // from reaching the next test.
    void TearDown() override {
        MapTypeAttribute::Clear();
        Paths::SetApplicationDataPath("");
    }

    void WriteSheet(std::string_view bytes) const { root.Write("ExcelConfig/MapType.txt", bytes); }

    test::TempDir root;
    std::vector<std::string> errors;
    // Declared after errors, which its callback fills: members are destroyed in reverse order, so
    // the subscription ends before the vector does.
    ScopedConsoleSubscription console{[this](const ConsoleLine& line) {
        if (line.kind == ConsoleKind::Error) errors.push_back(line.text);
    }};
};

TEST_F(MapTypeAttributeTest, ReadsTheSheetIntoParallelListsLeavingOutWhatIsNotNameEqualsNumber) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> names;
        std::vector<std::int32_t> types;
        std::size_t errorLines;
    };
    // Five pieces of the malformed row fail: no "=", nothing around it, a value that is no number,
    // two "=" signs, and 2^32, which does not fit 32 bits. The undecodable byte also costs an
    // error line, but its piece is kept. The literals are split before "a" because it is a hex
    // digit and would otherwise join the escape.
    const Case cases[] = {
        {"Chinese names in GB2312, one piece a line",
         "\xd6\xf7\xb3\xc7=1,\r\n\xd2\xb0\xcd\xe2=2,\r\n\xb8\xb1\xb1\xbe=30\r\n",
         {"主城", "野外", "副本"},
         {1, 2, 30},
         0},
        {"the comma after the last piece adds nothing", "\xb3\xc7=7,\r\n", {"城"}, {7}, 0},
        {"line ends come off the name, spaces stay", "\r\n town \n=4", {" town "}, {4}, 0},
        {"negative types", "down=-2", {"down"}, {-2}, 0},
        {"malformed pieces", "a=1,broken,=,b=x,c=1=2,big=4294967296,d=5", {"a", "d"}, {1, 5}, 5},
        {"bytes GB2312 does not define show as U+FFFD", "\xff" "a=3", {"\xEF\xBF\xBD" "a"}, {3}, 1},
        {"an empty sheet", "", {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapTypeAttribute::Clear();
        errors.clear();
        WriteSheet(c.bytes);
        EXPECT_EQ(MapTypeAttribute::GetNames(), c.names);
        // Types is read directly and cannot trigger a load itself, so the GetNames call above has
        // to come first.
        ASSERT_TRUE(MapTypeAttribute::Types);
        EXPECT_EQ(*MapTypeAttribute::Types, c.types);
        EXPECT_EQ(errors.size(), c.errorLines);
    }
}

TEST_F(MapTypeAttributeTest, LooksUpTypesByPositionAndPositionsByType) {
    WriteSheet("\xd6\xf7\xb3\xc7=1,\xd2\xb0\xcd\xe2=2,\xb8\xb1\xb1\xbe=30");
    EXPECT_EQ(MapTypeAttribute::GetMapTypeByIdx(0), 1);
    EXPECT_EQ(MapTypeAttribute::GetMapTypeByIdx(2), 30);
    // Position 3 is one past the end. A missing type is nullopt because any integer, negative ones
    // included, can be a real type; a missing position is -1.
    EXPECT_EQ(MapTypeAttribute::GetMapTypeByIdx(3), std::nullopt);
    EXPECT_EQ(MapTypeAttribute::GetMapTypeByIdx(-1), std::nullopt);
    EXPECT_EQ(MapTypeAttribute::GetDefaultIndex(30), 2);
    EXPECT_EQ(MapTypeAttribute::GetDefaultIndex(4), -1);
}

TEST_F(MapTypeAttributeTest, AMissingSheetIsLoggedOnceAndClearReadsTheFileAgain) {
    EXPECT_TRUE(MapTypeAttribute::GetNames().empty());
    EXPECT_EQ(MapTypeAttribute::GetDefaultIndex(1), -1);
    ASSERT_EQ(errors.size(), 1u) << "the empty lists are kept until Clear";
    EXPECT_NE(errors[0].find("ExcelConfig/MapType.txt"), std::string::npos) << errors[0];

    WriteSheet("\xb3\xc7=9");
    // The sheet exists by now, but a failed read counts as a read, so the empty lists stay until
    // Clear.
    EXPECT_TRUE(MapTypeAttribute::GetNames().empty());
    MapTypeAttribute::Clear();
    EXPECT_EQ(MapTypeAttribute::GetNames(), std::vector<std::string>{"城"});
    EXPECT_EQ(MapTypeAttribute::GetMapTypeByIdx(0), 9);
}

}  // namespace
}  // namespace moon
