#include <gtest/gtest.h>

#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "engine/Paths.h"
#include "launcher/InitOutDir.h"
#include "launcher/OutDirFiles.h"
#include "support/TempDir.h"
#include "telemetry/FirstRecordMsg.h"

namespace moon {
namespace {

class OutDirTest : public testing::Test {
protected:
    void SetUp() override {
        FirstUtil::Reset();
        FirstResource::Reset();
        FirstRecordMsg::Reset();
        Paths::SetPersistentDataPath(data.str());
        // Plays the installed package's version; tests vary the stored files against it.
        FirstUtil::PackVersion = "1.0.2";
    }
    void TearDown() override {
        FirstUtil::Reset();
        FirstResource::Reset();
        FirstRecordMsg::Reset();
    }

    std::string Out(const std::string& name) const { return data.Read("out/" + name); }
    bool Exists(const std::string& relative) const { return std::filesystem::exists(data.path() / relative); }

    test::TempDir data;
    const std::string packedList = "Android/a.ab\t1111\t1\nAndroid/b.ab\t2222\t1\n";
};

TEST_F(OutDirTest, AMissingOutDirIsMadeWithItsFourStateFiles) {
    // The packed list is not copied: filelist.txt records downloads, and a new directory has none.
    InitOutDir("version=1.0.2\n", packedList);
    EXPECT_EQ(Out("filelist.txt"), "");
    EXPECT_EQ(Out("version.txt"), "version=1.0.2\n");
    EXPECT_EQ(Out("initPack.txt"), "0");
    EXPECT_EQ(Out("packversion.txt"), "1.0.2");
}

TEST_F(OutDirTest, TheSamePackageLeavesTheOutDirAlone) {
    // The line break at the end does not make this version differ from "1.0.2".
    data.Write("out/packversion.txt", "1.0.2\n");
    data.Write("out/initPack.txt", "1");
    // The checksum 9999 differs from the packed 1111, so a pruning run would have dropped this
    // line.
    data.Write("out/filelist.txt", "Android/a.ab\t9999\t1\n");
    InitOutDir("version=1.0.2\n", packedList);
    EXPECT_EQ(Out("initPack.txt"), "1");
    EXPECT_EQ(Out("filelist.txt"), "Android/a.ab\t9999\t1\n");
}

TEST_F(OutDirTest, ANewerPackageDropsTheDownloadsItReplaces) {
    struct Case {
        const char* name;
        const char* outVersion;
        const char* expectedList;
    } cases[] = {
        // Older downloads: a.ab differs from the package's copy and goes; b.ab is the
        // same file and c.ab is not packed, so both stay.
        {"older out version", "version=1.0.1",
         "Android/b.ab\t2222\t1\nAndroid/c.ab\t3333\t4\n"},
        // Character by character "1.0.10" sorts before "1.0.2": older, so pruned too.
        {"ordinally older out version", "version=1.0.10", "Android/b.ab\t2222\t1\nAndroid/c.ab\t3333\t4\n"},
        {"newer out version", "version=1.0.3",
         "Android/a.ab\t9999\t1\nAndroid/b.ab\t2222\t1\nAndroid/c.ab\t3333\t4\n"},
    };
    for (auto& c : cases) {
        // The lists are static, so entries of the previous case are cleared before the files are
        // written again.
        FirstResource::Reset();
        data.Write("out/packversion.txt", "1.0.1\n");
        data.Write("out/initPack.txt", "1");
        data.Write("out/version.txt", c.outVersion);
        data.Write("out/filelist.txt", "Android/a.ab\t9999\t1\nAndroid/b.ab\t2222\t1\nAndroid/c.ab\t3333\t4\n");
        InitOutDir("version=1.0.2\n", packedList);
        EXPECT_EQ(Out("filelist.txt"), c.expectedList) << c.name;
        // The version and the "0" in initPack.txt are renewed in the third case too, where newer
        // downloads leave the list untouched.
        EXPECT_EQ(Out("packversion.txt"), "1.0.2") << c.name;
        EXPECT_EQ(Out("initPack.txt"), "0") << c.name;
    }
}

TEST_F(OutDirTest, KeysThatClimbOutAreRefusedAndReported) {
    const std::uint8_t bytes[] = {1, 2, 3};
    // The keys cover a leading parent step, an absolute path, a climb from inside a subdirectory
    // and backslashes used as separators.
    for (const char* key : {"../evil.ab", "/tmp/evil.ab", "Android/../../evil.ab", "Android\\..\\evil.ab"}) {
        std::size_t before = FirstRecordMsg::queuedCount();
        EXPECT_FALSE(OutDirFiles::WriteOutFile(key, bytes)) << key;
        // A value here means failure, whereas the two calls around it return false.
        EXPECT_TRUE(OutDirFiles::WriteTmpFile(key, bytes).has_value()) << key;
        EXPECT_FALSE(OutDirFiles::CopyOutTmpFile({key})) << key;
        // Three calls are refused, but just two reports are added.
        EXPECT_EQ(FirstRecordMsg::queuedCount(), before + 2) << key;
    }
    // From the out directory, both "../evil.ab" and "Android/../../evil.ab" would land here.
    EXPECT_FALSE(Exists("evil.ab"));
    EXPECT_FALSE(Exists("out_tmp/../evil.ab"));
}

TEST_F(OutDirTest, StagedFilesCopyIntoTheOutDirAndDirectoriesEmptyOrGo) {
    const std::uint8_t bytes[] = {'a', 'b'};
    EXPECT_FALSE(OutDirFiles::WriteTmpFile("Android/ui/a.ab", bytes).has_value());
    ASSERT_TRUE(OutDirFiles::CopyOutTmpFile({"Android/ui/a.ab"}));
    EXPECT_EQ(Out("Android/ui/a.ab"), "ab");
    EXPECT_FALSE(OutDirFiles::CopyOutTmpFile({"Android/ui/missing.ab"}));
    // A server-only bundle of 0 bytes is content like any other, and its bytes may come
    // as a view with no pointer at all.
    EXPECT_FALSE(OutDirFiles::WriteTmpFile("Android/ui/empty.ab", {}).has_value());
    ASSERT_TRUE(OutDirFiles::CopyOutTmpFile({"Android/ui/empty.ab"}));
    EXPECT_TRUE(Exists("out/Android/ui/empty.ab"));
    EXPECT_EQ(Out("Android/ui/empty.ab"), "");
    EXPECT_TRUE(OutDirFiles::WriteOutFile("Android/blank.ab", {}));
    EXPECT_TRUE(Exists("out/Android/blank.ab"));

    EXPECT_TRUE(OutDirFiles::DeleteDir(FirstUtil::OutDir()));
    EXPECT_TRUE(Exists("out"));
    EXPECT_FALSE(Exists("out/Android"));
    EXPECT_FALSE(OutDirFiles::DeleteDir(data.str() + "missing"));
    OutDirFiles::RemoveDir(FirstUtil::OutTmpPath());
    EXPECT_FALSE(Exists("out_tmp"));
}

}  // namespace
}  // namespace moon
