/*
 * Checks how the launcher reads its tab-separated file lists, keeps them and writes them back.
 * Each list has its own map from path to checksum, while sizes go into one map that the lists
 * share and that outlasts a reload. All of this is static state, so a case that loads several
 * texts has to reset in between or reckon with what an earlier load left.
 */
#include <optional>

#include <gtest/gtest.h>

#include "LauncherTest.h"

namespace moon {
namespace {

class FirstResourceTest : public test::LauncherTest {};

TEST_F(FirstResourceTest, FileListLineRules) {
    struct Case {
        const char* name;
        const char* text;
        const char* key;
        // Nullopt means the line was dropped; an empty string means the key is present with an
        // empty checksum.
        std::optional<std::string> crc;
        int size;
        std::size_t entries;
    };
    // Sizes are read leniently where the other fields are exact: x gives 0 and a padded 5 gives 5,
    // while key and checksum keep their spaces. A line counts with two to four fields and a key
    // that is not empty.
    const Case cases[] = {
        {"three fields", "Android/a.ab\t1a2b\t12", "Android/a.ab", "1a2b", 12, 1},
        {"size not a number", "Android/a.ab\t1a2b\tx", "Android/a.ab", "1a2b", 0, 1},
        {"four fields", "Android/a.ab\t1a2b\t7\tth", "Android/a.ab", "1a2b", 7, 1},
        {"two fields", "Android/a.ab\t1a2b", "Android/a.ab", "1a2b", 0, 1},
        {"five fields are ignored", "Android/a.ab\t1a2b\t7\tth\tx", "Android/a.ab", std::nullopt, 0, 0},
        {"one field is ignored", "Android/a.ab", "Android/a.ab", std::nullopt, 0, 0},
        {"empty key is ignored", "\t1a2b\t3", "", std::nullopt, 0, 0},
        {"empty checksum counts", "Android/a.ab\t\t3", "Android/a.ab", "", 3, 1},
        {"spaces are part of fields", "Android/a.ab \t 1a2b\t 5 ", "Android/a.ab ", " 1a2b", 5, 1},
        {"a later line wins", "Android/a.ab\t1\t1\r\nAndroid/b.ab\t2\t2\r\n\r\nAndroid/a.ab\t3\t3\r\n", "Android/a.ab",
         "3", 3, 2},
        {"empty text", "", "Android/a.ab", std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        // Sizes outlast a list load: without the reset the 7 from the four-field row would still
        // answer in the two-field row, which expects 0.
        FirstResource::Reset();
        FirstResource::InitAppFileList(c.text);
        const auto& list = FirstResource::AppFileDic();
        ASSERT_TRUE(list) << c.name;
        EXPECT_EQ(list->size(), c.entries) << c.name;
        auto crc = list->Find(c.key);
        EXPECT_EQ(crc ? std::optional<std::string>(*crc) : std::nullopt, c.crc) << c.name;
        EXPECT_EQ(FirstResource::GetFileSize(c.key), c.size) << c.name;
    }
}

TEST_F(FirstResourceTest, TwoFieldsKeepTheSizeAnEarlierListGave) {
    FirstResource::InitAppFileList("Android/a.ab\t1a2b\t12\n");
    // The line names no size, so the 12 stays even though the checksum differs; the third field in
    // the next load replaces it with 30.
    FirstResource::InitServerFileList("Android/a.ab\tffff\n");
    EXPECT_EQ(FirstResource::GetFileSize("Android/a.ab"), 12);
    FirstResource::InitServerFileList("Android/a.ab\tffff\t30\n");
    EXPECT_EQ(FirstResource::GetFileSize("Android/a.ab"), 30);
    EXPECT_EQ(FirstResource::FileSizeDic().size(), 1u);
}

TEST_F(FirstResourceTest, AMissingListIsNotAnEmptyOne) {
    EXPECT_FALSE(FirstResource::SdFileDic());
    // ContainSd answers false while the map is still null, so callers need not check first.
    EXPECT_FALSE(FirstResource::ContainSd("Android/a.ab"));
    FirstResource::InitSdFileList("");
    ASSERT_TRUE(FirstResource::SdFileDic());
    EXPECT_TRUE(FirstResource::SdFileDic()->empty());
    FirstResource::InitSdFileList("Android/a.ab\t1\t1\n");
    EXPECT_TRUE(FirstResource::ContainSd("Android/a.ab"));
    EXPECT_FALSE(FirstResource::ContainSd("Android/b.ab"));
}

TEST_F(FirstResourceTest, EachLoadReplacesItsMapAndEarlierReferencesKeepTheirEntries) {
    FirstResource::InitServerFileList("Android/a.ab\t1\t1\n");
    // Holds on to the old map. A load puts a new map in place instead of refilling this one, so it
    // must still show a.ab and not b.ab.
    FileDicPtr before = FirstResource::ServerFileDic();
    FirstResource::InitServerFileList("Android/b.ab\t2\t2\n");
    EXPECT_TRUE(before->Contains("Android/a.ab"));
    EXPECT_FALSE(before->Contains("Android/b.ab"));
    EXPECT_FALSE(FirstResource::ServerFileDic()->Contains("Android/a.ab"));
    EXPECT_FALSE(FirstResource::AppFileDic()) << "the other lists are untouched";
}

TEST_F(FirstResourceTest, EachLoadLogsTheListAndItsCount) {
    FirstResource::InitAppFileList("a\t1\nb\t2\n");
    FirstResource::InitSdFileList("");
    FirstResource::InitServerFileList("a\t1\n");
    FirstResource::InitBaseFileDic("a\t1\nb\t2\nc\t3\n");
    EXPECT_EQ(Lines(ConsoleKind::Log, "count"),
              (std::vector<std::string>{"_appFileDic count: 2", "_sdFileDic count: 0", "_serverFileDic count: 1",
                                        "_baseFileDic count: 3"}));
}

TEST_F(FirstResourceTest, AListWrittenBackKeepsItsOrderAndReadsTheSame) {
    const std::string text = "Android/z.ab\t9\t1\nAndroid/a.ab\t1a2b\t120\nAndroid/m/中文.ab\tcbf43926\t0\n";
    FirstResource::InitSdFileList(text);
    EXPECT_EQ(FirstResource::WriteFileList(*FirstResource::SdFileDic()), text);

    // b comes first, so its second line replaces the value in place, ahead of a. The CRLF line
    // ends are read, but plain newlines are written.
    FirstResource::InitSdFileList("b\t1\t1\r\na\t2\t2\r\nb\t3\t3\r\n");
    std::string written = FirstResource::WriteFileList(*FirstResource::SdFileDic());
    EXPECT_EQ(written, "b\t3\t3\na\t2\t2\n") << "an overridden key keeps its first place";
    FirstResource::InitBaseFileDic(written);
    EXPECT_EQ(FirstResource::WriteFileList(*FirstResource::BaseFileDic()), written);
}

TEST_F(FirstResourceTest, TheWriterTakesSizesFromTheSizeMap) {
    // The dictionary holds only checksums. new.ab has no recorded size and is written with 0;
    // old.ab gets 44 from the app list loaded below.
    FileDic dic;
    dic.Set("Android/new.ab", "abc");
    dic.Set("Android/old.ab", "def");
    FirstResource::InitAppFileList("Android/old.ab\tdef\t44\n");
    EXPECT_EQ(FirstResource::WriteFileList(dic), "Android/new.ab\tabc\t0\nAndroid/old.ab\tdef\t44\n");
    EXPECT_EQ(FirstResource::WriteFileList(FileDic{}), "");
}

TEST_F(FirstResourceTest, TheKeyFileFillsTheReplacementMap) {
    // Of the five lines just the first two have exactly two fields and a key; the others, with no
    // key, one field and three fields, are dropped.
    FirstResource::ReadKeyFile(
        "firstui/loadingview.ab\t8f3a.ab\r\n"
        "version.txt\tv.txt\n"
        "\tno-name.ab\n"
        "lonely.ab\n"
        "a.ab\tb.ab\tc.ab\n");
    EXPECT_EQ(FirstResource::ResReplaceDic.size(), 2u);
    EXPECT_EQ(FirstResource::ResReplaceDic.Find("firstui/loadingview.ab"), "8f3a.ab");
    EXPECT_EQ(FirstResource::ResReplaceDic.Find("version.txt"), "v.txt");
    EXPECT_FALSE(FirstResource::ResReplaceDic.Contains("a.ab"));
}

TEST_F(FirstResourceTest, PriorityTxtBecomesThePriorityListInFileOrder) {
    // The blank line is skipped, and the last line counts without a newline.
    FirstResource::ReadPriorityList("lua/lua_main.ab\r\nui/panel_1.ab\n\nui/panel_2.ab");
    EXPECT_EQ(FirstUtil::PriorityList, (std::vector<std::string>{"lua/lua_main.ab", "ui/panel_1.ab", "ui/panel_2.ab"}));
    FirstResource::ReadPriorityList("");
    EXPECT_EQ(FirstUtil::PriorityList.size(), 3u) << "an empty text leaves the list";
}

TEST_F(FirstResourceTest, ResetEmptiesEveryMapAndRestoresTheKeys) {
    FirstResource::InitAppFileList("a\t1\t1\n");
    FirstResource::ServerListDic.Set("k", "v");
    FirstResource::ResourceKey = "id_1.0";
    // Reset also puts back plain static strings: ResourceKey returns from id_1.0 to its default.
    FirstResource::Reset();
    EXPECT_FALSE(FirstResource::AppFileDic());
    EXPECT_TRUE(FirstResource::FileSizeDic().empty());
    EXPECT_TRUE(FirstResource::ServerListDic.empty());
    EXPECT_EQ(FirstResource::ResourceKey, "ResourceKey");
    EXPECT_EQ(FirstResource::PackageKey, "PackageKey");
}

}  // namespace
}  // namespace moon
