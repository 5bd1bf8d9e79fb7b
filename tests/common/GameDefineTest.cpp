/*
 * Feeds key=value texts to GameDefine::Init and checks the static settings it leaves behind, the
 * console lines it writes and the server list address it finally picks. LauncherTest resets the
 * launcher state and collects the console lines. GameDefine's own fields carry over from one Init
 * to the next, and the test for bad texts depends on that.
 */
#include "common/GameDefine.h"

#include <gtest/gtest.h>

#include "LauncherTest.h"

namespace moon {
namespace {

class GameDefineTest : public test::LauncherTest {
protected:
    // The base fixture's reset does not name GameDefine, so the flag is cleared here; left on, it
    // would let debug lines through in later tests.
    void TearDown() override {
        GameDefine::isShowLog = false;
        LauncherTest::TearDown();
    }
};

// The first text shows that only the first "=" splits a line, since the address keeps its "?a=b",
// and that a "#" line is skipped. The same value turns isActiveSDK off but isShowLog on. With no
// agentid line the id falls back to 1.
TEST_F(GameDefineTest, InitReadsItsKeysWithTheirDefaults) {
    GameDefine::Init(
        "productName=Moon Game\n"
        "serverlist_url=http://list/servers.txt?a=b\n"
        "isAc=QPVX\n"
        "isShowLog=QPVX\n"
        "feedbackTip=tip\n"
        "WelcomeWord=hello\n"
        "resType=2\n"
        "# mixCodePre=commented\n");
    EXPECT_EQ(GameDefine::GameName, "Moon Game");
    EXPECT_EQ(GameDefine::SERVERLIST_URL, "http://list/servers.txt?a=b");
    EXPECT_FALSE(GameDefine::isActiveSDK);
    EXPECT_TRUE(GameDefine::isShowLog);
    EXPECT_EQ(GameDefine::FEEDBACK_TIP, "tip");
    EXPECT_EQ(GameDefine::WelcomeWord, "hello");
    EXPECT_EQ(GameDefine::tempAgentId, 1);
    EXPECT_EQ(GameDefine::MixCodePre, "");
    EXPECT_EQ(GameDefine::resType, 2);

    // A second text replaces the first completely: resType is absent now and goes back to 0
    // instead of staying 2.
    GameDefine::Init("agentid=7\nisAc=0\nisShowLog=off\n");
    EXPECT_TRUE(GameDefine::isActiveSDK);
    EXPECT_FALSE(GameDefine::isShowLog);
    EXPECT_EQ(GameDefine::tempAgentId, 7);
    EXPECT_EQ(GameDefine::resType, 0);
    EXPECT_EQ(GameDefine::GameName, "") << "absent string keys give empty text";
}

// The debug line passes only when isShowLog is on, so Init must store the flag before it logs.
// Without an isAc line the SDK flag is true.
TEST_F(GameDefineTest, InitEndsWithTheSdkFlagAsADebugLine) {
    GameDefine::Init("isShowLog=QPVX\n");
    EXPECT_EQ(Lines(ConsoleKind::Log, "GameDefineisActiveSDK=").size(), 1u);
    EXPECT_TRUE(HasLine(ConsoleKind::Log, "GameDefineisActiveSDK=True"));
}

TEST_F(GameDefineTest, BadTextsChangeNothingOrKeepTheDefaultWithAnErrorLine) {
    GameDefine::Init("productName=kept\n");
    // An empty text leaves the earlier values alone, unlike a text that merely lacks a key, which
    // resets that key to its default.
    GameDefine::Init("");
    EXPECT_EQ(GameDefine::GameName, "kept");

    // A repeated key rejects the whole text, so neither "other" nor "again" is stored.
    GameDefine::Init("productName=other\nproductName=again\n");
    EXPECT_EQ(GameDefine::GameName, "kept");
    EXPECT_TRUE(HasLine(ConsoleKind::Error, "\"productName\""));

    // A number that does not parse costs only its own key: the default is used and the error line
    // names the key.
    GameDefine::Init("agentid=seven\nresType=x\n");
    EXPECT_EQ(GameDefine::tempAgentId, 1);
    EXPECT_EQ(GameDefine::resType, 0);
    EXPECT_TRUE(HasLine(ConsoleKind::Error, "agentid"));
    EXPECT_TRUE(HasLine(ConsoleKind::Error, "resType"));
}

// The order, strongest first: the gray address, PackageKey in ServerListDic, PackageName in
// ServerListDic2, ResourceKey in ServerListDic, ApkId in ServerListDic2, and last the address from
// the text.
TEST_F(GameDefineTest, TheCheckListsServerListOverridesInItsOrder) {
    FirstResource::PackageKey = "com.game_1.0";
    FirstResource::ResourceKey = "apk_1.0";
    FirstUtil::PackageName = "com.game";
    FirstUtil::ApkId = "apk";
    struct Entry {
        // A reference, so that a row can name which of the two process-wide maps it fills.
        TextDic& map;
        const char* key;
        const char* url;
    };
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        const char* gray;
        const char* expected;
    };
    TextDic& first = FirstResource::ServerListDic;
    TextDic& second = FirstResource::ServerListDic2;
    const Case cases[] = {
        {"none", {}, "", "http://text"},
        {"other builds only", {{first, "other_1.0", "http://x"}, {second, "other", "http://y"}}, "", "http://text"},
        {"apk id", {{second, "apk", "http://4"}}, "", "http://4"},
        {"resource key before apk id", {{second, "apk", "http://4"}, {first, "apk_1.0", "http://3"}}, "", "http://3"},
        {"package name before resource key", {{first, "apk_1.0", "http://3"}, {second, "com.game", "http://2"}}, "",
         "http://2"},
        {"package key first",
         {{second, "com.game", "http://2"}, {first, "com.game_1.0", "http://1"}, {second, "apk", "http://4"}},
         "",
         "http://1"},
        {"gray list wins", {{first, "com.game_1.0", "http://1"}}, "http://gray", "http://gray"},
    };
    for (const auto& c : cases) {
        // Both maps outlive a case, so entries from the row before would otherwise still match.
        // They and the gray address must be set before Init, which reads them while it runs.
        first.Clear();
        second.Clear();
        for (const auto& entry : c.entries) entry.map.Set(entry.key, entry.url);
        FirstUtil::TempGrayUpdateServerListUrl = c.gray;
        GameDefine::Init("serverlist_url=http://text\n");
        EXPECT_EQ(GameDefine::SERVERLIST_URL, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace moon
