/*
 * Checks how ContentHosts builds download addresses and moves between the main and the backup
 * host. An address is made from a root, a token and a file name, the token being a checksum or the
 * current time in seconds. The backup roots have to be prepared by InitBakHost or
 * InitLoadRootPathBakHost before a backup address is asked for. Which host is in use and how many
 * backup requests were counted is kept in static FirstUtil fields, so the order of calls within a
 * test matters.
 */
#include "launcher/ContentHosts.h"

#include <gtest/gtest.h>

#include "common/BuildConfig.h"
#include "common/FirstUtil.h"
#include "engine/Clock.h"
#include "support/TempDir.h"

namespace moon {
namespace {

// Time stands still unless a test advances the clock, so a token taken twice in one test is the
// same. BuildConfig is reset as well, because one test loads an override that would otherwise
// reach the next.
class ContentHostsTest : public testing::Test {
protected:
    void SetUp() override { FirstUtil::Reset(); }
    void TearDown() override {
        FirstUtil::Reset();
        BuildConfig::Reset();
    }

    // 2026-01-01 00:00:00 UTC is 13,411,699,200 seconds after 1601-01-01.
    ScopedManualClock clock{std::chrono::system_clock::time_point(std::chrono::seconds(1767225600))};
};

TEST_F(ContentHostsTest, TimeTokenCountsSecondsSince1601AndChangesOncePerSecond) {
    EXPECT_EQ(ContentHosts::TimeToken(), "13411699200");
    clock->Advance(std::chrono::milliseconds(999));
    EXPECT_EQ(ContentHosts::TimeToken(), "13411699200");
    clock->Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(ContentHosts::TimeToken(), "13411699201");
}

TEST_F(ContentHostsTest, TemplatesAndBackupAddresses) {
    // With a {0} in the root the token replaces it and the file name is appended. Without one the
    // file name comes first and the token follows as the query.
    EXPECT_EQ(ContentHosts::Fill("http://h/cdnres/?t={0}&f=", "7", "check.txt"), "http://h/cdnres/?t=7&f=check.txt");
    EXPECT_EQ(ContentHosts::Fill("http://h/cdnres/", "7", "check.txt"), "http://h/cdnres/check.txt?7");
    // Both the host label and the path folder get the "-bak" ending.
    ContentHosts::InitBakHost("http://cdnres.x/cdnres/");
    EXPECT_EQ(FirstUtil::BakHost, "http://cdnres-bak.x/cdnres-bak/");
    FirstUtil::LoadRootPath = "http://h/cdnres/1.0.1/";
    ContentHosts::InitLoadRootPathBakHost();
    EXPECT_EQ(FirstUtil::LoadRootPathBakHost, "http://h/cdnres-bak/1.0.1/");

    FirstUtil::IsBakHost = 0;
    // Cleared because the call above filled it; with IsBakHost at 0 it has to stay empty.
    FirstUtil::BakHost.clear();
    ContentHosts::InitBakHost("http://h/cdnres/");
    EXPECT_EQ(FirstUtil::BakHost, "");
}

TEST_F(ContentHostsTest, TheThirdBackupRequestSwitchesHostsEachWay) {
    const std::string main = "http://h/cdnres/";
    ContentHosts::InitBakHost(main);
    const std::string token = ContentHosts::TimeToken();
    // On the main host: plain requests stay there; each backup request counts.
    const std::string query = "?" + token;
    EXPECT_EQ(ContentHosts::GetUrl(main, "a.txt", false), main + "a.txt" + query);
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(ContentHosts::GetUrl(main, "a.txt", true), "http://h/cdnres-bak/a.txt" + query) << i;
        EXPECT_EQ(FirstUtil::UseUrlType, 1) << i;
    }
    // The third request still gets a backup address itself; what it changes is the host for later
    // requests, and the count starts again from 0.
    EXPECT_EQ(ContentHosts::GetUrl(main, "a.txt", true), "http://h/cdnres-bak/a.txt" + query);
    EXPECT_EQ(FirstUtil::UseUrlType, 2);
    EXPECT_EQ(FirstUtil::ErrorUrlNum, 0);
    // On the backup host every request goes there, and the third backup request goes back.
    EXPECT_EQ(ContentHosts::GetUrl(main, "b.txt", false), "http://h/cdnres-bak/b.txt" + query);
    // The third of these switches back to the main host but is still answered with the backup
    // address.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(ContentHosts::GetUrl(main, "c.txt", true), "http://h/cdnres-bak/c.txt" + query);
    EXPECT_EQ(FirstUtil::UseUrlType, 1);
    EXPECT_EQ(ContentHosts::GetUrl(main, "d.txt", false), main + "d.txt" + query);
}

TEST_F(ContentHostsTest, ResourceAddressesUseTheChecksumTokenAndShareTheSwitch) {
    FirstUtil::LoadRootPath = "http://h/cdnres/1.0.1/?v={0}&f=";
    ContentHosts::InitLoadRootPathBakHost();
    EXPECT_EQ(ContentHosts::changePath(FirstUtil::LoadRootPath, "Android/a.ab", "1a2b", false),
              "http://h/cdnres/1.0.1/?v=1a2b&f=Android/a.ab");
    // With an empty checksum the time token takes its place.
    EXPECT_EQ(ContentHosts::changePath(FirstUtil::LoadRootPath, "Android/a.ab", "", true),
              "http://h/cdnres-bak/1.0.1/?v=" + ContentHosts::TimeToken() + "&f=Android/a.ab");
    EXPECT_EQ(FirstUtil::ErrorUrlNum, 1);
    EXPECT_EQ(ContentHosts::GetUrl1(FirstUtil::LoadRootPath, "filelist.txt", true),
              "http://h/cdnres-bak/1.0.1/?v=" + ContentHosts::TimeToken() + "&f=filelist.txt");
    // changePath and GetUrl1 add to the same counter, so failures of either kind together lead to
    // a switch.
    EXPECT_EQ(FirstUtil::ErrorUrlNum, 2);
}

TEST_F(ContentHostsTest, AlternateHostBySubstitutionPairs) {
    EXPECT_EQ(ContentHosts::SetCmdUpdateUrl("http://cdnres.game.cn/x/"), "http://cdnres.game.cn/x/");  // no pairs set
    test::TempDir dir;
    dir.Write("build-config.json",
              R"({"contentHosts":{"alternateHost":{"hostLabel":["cdnres.","alt-cdnres."],"regionLabel":[".cn/",".hk/"]}}})");
    // The file is looked for in the folder that holds the given path, so "package" itself is never
    // created.
    ASSERT_TRUE(BuildConfig::LoadOverrideBeside(dir.path() / "package"));
    EXPECT_EQ(ContentHosts::SetCmdUpdateUrl("http://cdnres.game.cn/x/"), "http://alt-cdnres.game.hk/x/");
    // An address already on the alternate host stays as it is, although "alt-cdnres." contains
    // "cdnres." and a plain replacement would add "alt-" again.
    EXPECT_EQ(ContentHosts::SetCmdUpdateUrl("http://alt-cdnres.game.hk/x/"), "http://alt-cdnres.game.hk/x/");
}

}  // namespace
}  // namespace moon
