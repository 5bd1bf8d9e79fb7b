// The asset manager's indexes and load records: the merge of the launcher's three lists,
// where each requested path is loaded from, the content-server addresses and their host
// switching, and the path helpers.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/ResourceManager.h"
#include "assets/Util.h"
#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "common/GameDefine.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/Paths.h"
#include "support/TempDir.h"
#include "telemetry/RecordMsg.h"

namespace moon {
namespace {

// The indexes, the lists and the host mode are static, so they are reset on both sides of a test:
// SetUp clears what earlier tests left, TearDown keeps this one from leaking onward.
class ResourceIndexTest : public testing::Test {
protected:
    void SetUp() override {
        Paths::SetPersistentDataPath(data.str());
        FirstUtil::Reset();
        FirstResource::Reset();
        ResourceManager::Reset();
    }
    void TearDown() override {
        RecordMsg::Reset();
        FirstUtil::Reset();
        FirstResource::Reset();
        ResourceManager::Reset();
        GameDefine::LoadRootPath.clear();
    }

    static FileDicPtr List(std::string text) {
        FileDicPtr dic;
        FirstResource::_ReadFileList(dic, std::move(text));
        return dic;
    }

    // The three lists of the launcher merged into a fresh manager.
    ResourceManager& Merge(const std::string& packed, const std::string& downloaded, const std::string& server) {
        FileDicPtr app = List(packed), sd = List(downloaded), ser = List(server);
        ResourceManager& manager = *ResourceManager::Instance();
        // The callback counts its calls in ready instead of setting a flag, so a second call would
        // show. It captures the fixture and must not run after the fixture is gone.
        manager.InitFileDic(app.get(), sd.get(), ser.get(), [this] { ++ready; });
        return manager;
    }

    test::TempDir data;
    Engine engine;
    int ready = 0;
};

TEST_F(ResourceIndexTest, EachListAddsOnlyWhatIsNewerThanTheOnesBefore) {
    // b.ab goes from c1 packed to c2 downloaded, so the downloaded copy is indexed and the
    // server's c2 adds nothing. a.ab is c1 in the first two lists and c9 on the server, so only
    // the packed and server indexes hold it.
    ResourceManager& manager = Merge("Android/a.ab\tc1\t3\nAndroid/b.ab\tc1\t4\n",
                                     "Android/a.ab\tc1\t3\nAndroid/b.ab\tc2\t5\nAndroid/d.ab\td1\t6\n",
                                     "Android/b.ab\tc2\t5\nAndroid/e.ab\te1\t2550\nAndroid/a.ab\tc9\t7\n");
    EXPECT_EQ(ResourceManager::appFileDic, (ResourceManager::Index{{"a.ab", "c1"}, {"b.ab", "c1"}}));
    EXPECT_EQ(ResourceManager::sdFileDic, (ResourceManager::Index{{"b.ab", "c2"}, {"d.ab", "d1"}}))
        << "a downloaded copy as new as the packed one is not indexed";
    EXPECT_EQ(ResourceManager::serverFileDic, (ResourceManager::Index{{"e.ab", "e1"}, {"a.ab", "c9"}}))
        << "the server copy equal to the downloaded one is not indexed";
    EXPECT_EQ(manager.xiaList, (std::vector<std::string>{"e.ab", "a.ab"})) << "in the server list's order";
    EXPECT_EQ(manager.updateInfo.AllCount, 2);
    // Only the two files still to fetch count: 2550 for e.ab plus 7 for a.ab.
    EXPECT_EQ(manager.updateInfo.AllSize, 2557);
    EXPECT_EQ(ResourceManager::fileSizeDic.at("b.ab"), 5);
    EXPECT_EQ(ResourceManager::GetTimeOut("e.ab"), 35);
    EXPECT_EQ(ResourceManager::GetTimeOut("nowhere.ab"), 10);

    std::vector<std::string> steps;
    // Each log line is cut at the === marker, so what follows it is not compared; a line without
    // the marker stays whole.
    for (const auto& line : FirstUtil::stepLogList) steps.push_back(line.substr(0, line.find("===")));
    EXPECT_EQ(steps, (std::vector<std::string>{"111,InitFileDic", "111,InitappFileDic", "111,InitsdFileDic",
                                               "111,InitserverFileDic", "113,InitResourceInfo1",
                                               "112,InitFileDicFinish"}))
        << "the start-up task runs up to its first wait inside the merge";

    // Both conditions are set by hand, so no bundle has to load: the callback waits for loadLua at
    // 2 and for loadCommon.
    manager.loadLua = 2;
    manager.CheckInitComlete();
    EXPECT_EQ(ready, 0) << "the common loads are not done";
    manager.loadCommon = true;
    manager.CheckInitComlete();
    manager.CheckInitComlete();
    EXPECT_EQ(ready, 1) << "the ready action runs once";
}

TEST_F(ResourceIndexTest, ARequestedPathResolvesToTheNewestCopy) {
    Merge("Android/textures/icon.ab\tc1\nAndroid/sound/bgm.ab\tb1\nAndroid/ui/main.ab\tm1\n",
          "Android/ui/main.ab\tm2\n", "Android/ui/new.ab\tn1\n");
    std::string package = Util::GetStreamingAssetsPathABLoad();
    std::string out = Util::OutDir() + "Android/";
    // The rows differ in which index answers. A packed copy is local; main.ab is m1 packed but m2
    // downloaded, so it loads from the out dir. new.ab is only on the server, so it gets a
    // relative path and the checksum n1. The last path is in no list, so its load path is empty.
    // Bundle paths are lowercased, while name keeps the case of the request.
    struct Case {
        const char* path;
        int type;
        bool isDependency;
        const char* bundlePath;
        const char* name;  // nullptr: none
        std::string loadPath;
        const char* needCRC;  // nullptr: none
        bool isLocal;
    } cases[] = {
        {"Textures/Icon.PNG", 0, false, "textures/icon.ab", "Icon", package + "textures/icon.ab", nullptr, true},
        {"Sound/Bgm", 0, false, "sound/bgm.ab", "Bgm", package + "sound/bgm.ab", nullptr, true},
        {"UI/Main.prefab", 1, false, "ui/main.ab", nullptr, out + "ui/main.ab", nullptr, false},
        {"ui/new", 1, false, "ui/new.ab", nullptr, "Android/ui/new.ab", "n1", false},
        {"ui/main.ab", 0, true, "ui/main.ab", "main", out + "ui/main.ab", nullptr, false},
        {"x.tex/y.tex", 1, false, "x.ab/y.ab", nullptr, "", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        LoadResourceInfo info(c.path, c.type, c.isDependency);
        EXPECT_EQ(info.bundlePath, c.bundlePath);
        EXPECT_EQ(info.orialPath, c.path);
        EXPECT_EQ(info.name, c.name ? std::optional<std::string>(c.name) : std::nullopt);
        EXPECT_EQ(info.loadPath, c.loadPath);
        EXPECT_EQ(info.needCRC, c.needCRC ? std::optional<std::string>(c.needCRC) : std::nullopt);
        EXPECT_EQ(info.isLocal, c.isLocal);
    }
    EXPECT_FALSE(ResourceManager::ContainAsset("ui/new")) << "the server index is not asked";
    EXPECT_TRUE(ResourceManager::ContainAsset("UI/Main"));
    EXPECT_TRUE(ResourceManager::ContainAsset("sound/bgm"));
}

TEST_F(ResourceIndexTest, AnUnknownPathIsReportedOnceAndLoadsFromNowhere) {
    ResourceManager& manager = Merge("", "", "");
    std::vector<std::string> errors;
    ScopedConsoleSubscription console([&](const ConsoleLine& line) {
        if (line.kind == ConsoleKind::Error) errors.push_back(line.text);
    });
    LoadResourceInfo& first = manager.GetResourceInfo("ui/missing", 0);
    LoadResourceInfo& again = manager.GetResourceInfo("ui/missing", 0);
    // Same address: the record is kept per path, so the second request finds it and does not
    // report the error again.
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(first.loadPath, "");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("请求错误的路径:ui/missingbundlePath：ui/missing.ab"), std::string::npos) << errors[0];
}

TEST_F(ResourceIndexTest, BackupFlaggedAddressesMoveTheSharedHostSwitch) {
    GameDefine::LoadRootPath = "http://127.0.0.1:1/cdnres/{0}/";
    FirstUtil::LoadRootPathBakHost = "http://127.0.0.1:1/cdnres-bak/{0}/";
    const std::string main = "http://127.0.0.1:1/cdnres/v/Android/a.ab";
    const std::string backup = "http://127.0.0.1:1/cdnres-bak/v/Android/a.ab";
    // The steps form one sequence, as count and mode carry over. A flagged request gets the backup
    // address; the third one in mode 1 (step 4) moves the mode to 2, where an unflagged request
    // gets the backup too (step 5). Three more flagged ones (steps 6 to 8) move it back, so step 9
    // is on the main host again.
    struct Step {
        bool isBakHost;
        std::string address;
        int mode;
    } steps[] = {
        {false, main, 1},  {true, backup, 1}, {true, backup, 1}, {true, backup, 2},
        {false, backup, 2}, {true, backup, 2}, {true, backup, 2}, {true, backup, 1}, {false, main, 1},
    };
    int n = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        EXPECT_EQ(ResourceManager::ChangeHttpPath("Android/a.ab", "v", step.isBakHost), step.address);
        EXPECT_EQ(FirstUtil::UseUrlType, step.mode);
    }
}

TEST(UtilTest, MaskDataIsItsOwnInverseAndKeepsTheSeed) {
    std::vector<std::uint8_t> four = {1, 2, 3, 4};
    // The first four bytes are the seed and stay as they are, so input of just that length comes
    // back unchanged.
    Util::_MaskData(four);
    EXPECT_EQ(four, (std::vector<std::uint8_t>{1, 2, 3, 4}));

    // Seed 1 followed by zeros, so the last four bytes of the result are the mask itself.
    std::vector<std::uint8_t> eight = {1, 0, 0, 0, 0, 0, 0, 0};
    Util::_MaskData(eight);
    // s = 1 * 1103515245 + 12345 = 0x41C67EA6, its bytes from the least significant up.
    EXPECT_EQ(eight, (std::vector<std::uint8_t>{1, 0, 0, 0, 0xA6, 0x7E, 0xC6, 0x41}));

    std::vector<std::uint8_t> script(1000);
    // The cast wraps values above 255, so the data runs through all byte values, over far more
    // than one four-byte step.
    for (std::size_t i = 0; i < script.size(); ++i) script[i] = static_cast<std::uint8_t>(i * 7 + 3);
    std::vector<std::uint8_t> masked = script;
    Util::_MaskData(masked);
    // Without this check a mask that did nothing would pass the round trip below.
    EXPECT_NE(masked, script);
    Util::_MaskData(masked);
    EXPECT_EQ(masked, script);
}

TEST(UtilTest, TheTargetPrefixIsThePlatformFolderAndASlash) {
    EXPECT_EQ(Util::GetTargetPath(), "Android");
    // The seven letters of Android and the slash make 8, the length of the prefix that list keys
    // carry and index keys such as a.ab do not.
    EXPECT_EQ(ResourceManager::GetTargetNumber(), 8);
}

}  // namespace
}  // namespace moon
