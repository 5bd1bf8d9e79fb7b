/*
 * Tests how the launcher's settings are read from text and what is derived from them.
 * ApplyPackedSettings takes the version, game define and pack type texts of the package.
 * ApplyOutSettings then lays the out copy's version and game define over them. Both write static
 * members of FirstUtil, which the tests read back or return to their start values with Reset. The
 * review checks compare buildDateTime with the engine clock, so these tests put a manual clock in
 * its place to control the age of a build.
 */
#include <chrono>
#include <cstdio>

#include <gtest/gtest.h>

#include "LauncherTest.h"
#include "engine/Clock.h"

namespace moon {
namespace {

class FirstUtilSettingsTest : public test::LauncherTest {};

// "yyyy-MM-dd HH:mm:ss" of a wall time in local time.
std::string LocalText(Clock::WallTime t) {
    LocalDateTime local = Clock::ToLocal(t);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.year, local.month, local.day, local.hour,
                  local.minute, local.second);
    return text;
}

TEST_F(FirstUtilSettingsTest, IsShowLogIsOnExactlyForTheDebugCodeOrWithoutALine) {
    struct Case {
        const char* name;
        const char* gameDefine;
        bool expected;
    };
    // Spaces around the key and the value are ignored, but the code must match in full and in
    // case. A missing line leaves the log on, whereas a line with an empty value turns it off.
    const Case cases[] = {
        {"no isShowLog line", "SDKName=x\n", true},
        {"the debug code", "isShowLog=QPVX\n", true},
        {"the debug code with spaces", "isShowLog = QPVX \n", true},
        {"another word", "isShowLog=NOPE\n", false},
        {"other case", "isShowLog=qpvx\n", false},
        {"empty value", "isShowLog=\n", false},
    };
    for (const auto& c : cases) {
        // Going back to the start values keeps the result of one case from leaking into the next,
        // which matters most for the case without an isShowLog line.
        FirstUtil::Reset();
        FirstUtil::ApplyPackedSettings("", c.gameDefine, "");
        EXPECT_EQ(FirstUtil::IsShowLog, c.expected) << c.name;
    }
}

TEST_F(FirstUtilSettingsTest, TheOutCopyOverridesTheLogSwitchAndTheUpdateAddress) {
    FirstUtil::ApplyPackedSettings("version=1.0.0", "isShowLog=QPVX\nupdate_url=http://a/{0}/\n", "");
    // The out copy has to be applied after the package, since the later text wins for the log
    // switch and the address. The two versions go to separate members, so the packed 1.0.0
    // survives. The "{0}" stays in the address as a placeholder.
    FirstUtil::ApplyOutSettings("version=1.0.5\n", "isShowLog=off\nupdate_url=http://b/{0}/\nnocheck=1\n");
    EXPECT_FALSE(FirstUtil::IsShowLog);
    EXPECT_EQ(FirstUtil::updateUrlTemplate, "http://b/{0}/");
    EXPECT_EQ(FirstUtil::noCheck, 1);
    EXPECT_EQ(FirstUtil::PackVersion, "1.0.0");
    EXPECT_EQ(FirstUtil::OutVersion, "1.0.5");
}

TEST_F(FirstUtilSettingsTest, PackedLauncherKeysFillTheirSettings) {
    Device::Set({.identifier = "com.example.game"});
    // Two lines here are meant to have no effect: the empty Langs line does not wipe the list set
    // just before it, and "platform=whatever" does not become the platform, which comes out as
    // Android.
    FirstUtil::ApplyPackedSettings("version = 2.3.4\n",
                                   "SDKName=IOS_main\n"
                                   "id=build_cn\n"
                                   "platform=whatever\n"
                                   "mixCodePre=mx\n"
                                   "Langs=cn,中文;th,ไทย\n"
                                   "Langs=\n"
                                   "defaultLang=th\n"
                                   "apmHost=apm.example\n"
                                   "apmDnsIp=\n"
                                   "devUpdateUrl=http://dev/\n"
                                   "buildDateTime=2020-01-01 00:00:00\n"
                                   "nocheck=1\n",
                                   "packType=1\n");
    EXPECT_EQ(FirstUtil::PackVersion, "2.3.4");
    EXPECT_EQ(FirstUtil::SDKName, "IOS_main");
    EXPECT_EQ(FirstUtil::ApkId, "build_cn");
    EXPECT_EQ(FirstUtil::PackageName, "com.example.game");
    EXPECT_EQ(FirstUtil::platform, "Android");
    EXPECT_EQ(FirstUtil::mixCodePre, "mx");
    EXPECT_TRUE(FirstUtil::IsMutLang);
    EXPECT_EQ(FirstUtil::Langs, "cn,中文;th,ไทย");
    EXPECT_EQ(FirstUtil::DefaultLang, "th");
    EXPECT_EQ(FirstUtil::apmHost, "apm.example");
    EXPECT_EQ(FirstUtil::apmDnsIp, "");
    EXPECT_EQ(FirstUtil::devUpdateUrl, "http://dev/");
    EXPECT_EQ(FirstUtil::buildDateTime, "2020-01-01 00:00:00");
    EXPECT_EQ(FirstUtil::noCheck, 0) << "nocheck is read from the out copy only";
    EXPECT_EQ(FirstUtil::PackType, 1);
    EXPECT_FALSE(FirstUtil::IsDemo);
    EXPECT_FALSE(FirstUtil::IsPCQQ);
}

TEST_F(FirstUtilSettingsTest, TheTwoBuildIdsSelectTheirFlavours) {
    FirstUtil::ApplyPackedSettings("", "id=Varozav_ove_za_Rar_Ovid", "");
    EXPECT_TRUE(FirstUtil::IsDemo);
    EXPECT_FALSE(FirstUtil::IsPCQQ);
    // Applied without a Reset in between, so the demo flag must be cleared by the new id and not
    // merely left unset.
    FirstUtil::ApplyPackedSettings("", "id=PCQQ_vmok_cn_rel", "");
    EXPECT_FALSE(FirstUtil::IsDemo);
    EXPECT_TRUE(FirstUtil::IsPCQQ);
}

TEST_F(FirstUtilSettingsTest, MissingTextsKeepTheDefaults) {
    FirstUtil::ApplyPackedSettings("", "", "");
    FirstUtil::ApplyOutSettings("", "");
    EXPECT_TRUE(FirstUtil::IsShowLog);
    // The platform stays empty too: it is filled while packed settings are read and has no start
    // value of its own.
    EXPECT_EQ(FirstUtil::platform, "");
    EXPECT_EQ(FirstUtil::DefaultLang, "cn");
    EXPECT_FALSE(FirstUtil::IsMutLang);
    EXPECT_EQ(FirstUtil::PackVersion, "");
    EXPECT_EQ(FirstUtil::OutVersion, "");
}

TEST_F(FirstUtilSettingsTest, NonNumericPackTypeAndNocheckKeepTheirValueWithAnErrorLine) {
    // A value that is not a number is skipped: the member keeps what it had, here 0, and the error
    // line quotes both the key and the rejected text.
    FirstUtil::ApplyPackedSettings("", "", "packType=small\n");
    FirstUtil::ApplyOutSettings("", "nocheck=yes\n");
    EXPECT_EQ(FirstUtil::PackType, 0);
    EXPECT_EQ(FirstUtil::noCheck, 0);
    EXPECT_TRUE(HasLine(ConsoleKind::Error, "packType \"small\""));
    EXPECT_TRUE(HasLine(ConsoleKind::Error, "nocheck \"yes\""));

    // The earlier packType error would otherwise still be listed and break the check for an empty
    // list.
    ClearLines();
    FirstUtil::ApplyPackedSettings("", "", "packType=\n");
    EXPECT_TRUE(Lines(ConsoleKind::Error).empty()) << "an empty packType is no value at all";
}

TEST_F(FirstUtilSettingsTest, TheReviewWindowIsFiveDaysOnTheEngineClock) {
    ScopedManualClock clock;
    auto now = clock->Now();
    // The limit is inclusive: a build exactly five days old is still in review, and one second
    // more ends it.
    FirstUtil::buildDateTime = LocalText(now - std::chrono::days(5));
    EXPECT_TRUE(FirstUtil::IsInShenHeStatus());
    FirstUtil::buildDateTime = LocalText(now - std::chrono::days(5) - std::chrono::seconds(1));
    EXPECT_FALSE(FirstUtil::IsInShenHeStatus());
    // Turning the clock back one second makes the same build exactly five days old again, so the
    // answer is worked out at each call and not remembered.
    clock->Advance(-std::chrono::seconds(1));
    EXPECT_TRUE(FirstUtil::IsInShenHeStatus());
    FirstUtil::buildDateTime = "";
    EXPECT_FALSE(FirstUtil::IsInShenHeStatus());
}

TEST_F(FirstUtilSettingsTest, BuildTimesInPlainFormsParseAndOthersAreNoReview) {
    // With the clock at noon on 1 January 2026 the window opens at noon on 27 December 2025. The
    // first two cases sit on that edge, one second apart.
    ScopedManualClock clock(Clock::FromLocal({2026, 1, 1, 12, 0, 0}));
    struct Case {
        const char* text;
        bool inReview;
    };
    // Accepted forms include slashes or dots in the date, a one-digit hour, missing seconds, no
    // time at all, a "T" separator and outer spaces. Hour 24 and the trailing "x" show strict
    // parsing: both days lie inside the window, so false can only mean that the text was refused.
    const Case cases[] = {
        {"2025-12-27 12:00:00", true},  {"2025-12-27 11:59:59", false}, {"2025/12/28 8:30", true},
        {"2025.12.30", true},           {"2025-12-30T10:00:00", true},  {" 2025-12-31 23:59:59 ", true},
        {"2025-1-5 10:00:00", false},   {"2025-13-01 00:00:00", false}, {"2025-02-30 00:00:00", false},
        {"2025-12-31 24:00:00", false}, {"yesterday", false},           {"2025-12-31 10:00:00x", false},
    };
    for (const auto& c : cases) {
        FirstUtil::buildDateTime = c.text;
        EXPECT_EQ(FirstUtil::IsInShenHeStatus(), c.inReview) << c.text;
    }
    // The loop has already tried "yesterday", so its lines are cleared to make sure the error
    // comes from the call below.
    ClearLines();
    FirstUtil::buildDateTime = "yesterday";
    EXPECT_FALSE(FirstUtil::IsInShenHeStatus());
    EXPECT_TRUE(HasLine(ConsoleKind::Error, "\"yesterday\""));
}

TEST_F(FirstUtilSettingsTest, InReviewTheReviewAddressReplacesTheUpdateAddressAfterEachSource) {
    ScopedManualClock clock;
    std::string recent = LocalText(clock->Now() - std::chrono::hours(1));
    // While the build is in review, devUpdateUrl replaces update_url once the source is read, so
    // the place of the lines in the text does not matter.
    FirstUtil::ApplyPackedSettings("", "update_url=http://main/\ndevUpdateUrl=http://dev/\nbuildDateTime=" + recent, "");
    EXPECT_EQ(FirstUtil::updateUrlTemplate, "http://dev/");
    FirstUtil::ApplyOutSettings("", "update_url=http://out/\n");
    EXPECT_EQ(FirstUtil::updateUrlTemplate, "http://dev/");

    // The build is now six days and one hour old, past the five-day window, so the same out text
    // keeps its own address.
    clock->Advance(std::chrono::days(6));
    FirstUtil::ApplyOutSettings("", "update_url=http://out/\n");
    EXPECT_EQ(FirstUtil::updateUrlTemplate, "http://out/");
}

TEST_F(FirstUtilSettingsTest, ResetRestoresEveryStartValue) {
    // Each value set before Reset differs from its start value, so a member that Reset missed
    // would show up below.
    FirstUtil::ApplyPackedSettings("version=1", "isShowLog=x\nLangs=cn\ndefaultLang=us\nid=PCQQ_vmok_cn_rel", "packType=1");
    FirstUtil::CurrLang = "th";
    FirstUtil::XorKeyStr = "123";
    FirstUtil::PriorityList = {"a"};
    FirstUtil::Reset();
    EXPECT_TRUE(FirstUtil::IsShowLog);
    EXPECT_FALSE(FirstUtil::IsMutLang);
    EXPECT_FALSE(FirstUtil::IsPCQQ);
    EXPECT_EQ(FirstUtil::DefaultLang, "cn");
    EXPECT_EQ(FirstUtil::CurrLang, "en");
    EXPECT_EQ(FirstUtil::XorKeyStr, "0");
    EXPECT_EQ(FirstUtil::PGTarget, "IOS");
    EXPECT_EQ(FirstUtil::UseUrlType, 1);
    EXPECT_EQ(FirstUtil::PackType, 0);
    EXPECT_EQ(FirstUtil::PackVersion, "");
    EXPECT_TRUE(FirstUtil::PriorityList.empty());
}

TEST_F(FirstUtilSettingsTest, KongIsNoUpdateMode) {
    EXPECT_FALSE(FirstUtil::Kong());
    FirstUtil::CheckCtr = "1";
    EXPECT_TRUE(FirstUtil::Kong());
    // The whole text must be "1"; a text that just begins with it does not count.
    FirstUtil::CheckCtr = "11";
    EXPECT_FALSE(FirstUtil::Kong());
}

TEST_F(FirstUtilSettingsTest, WriteLogPrintsInformationLinesOnlyWhileTheSwitchIsOn) {
    // Without arguments the text is printed untouched, so "{0}" stays in it. With an argument the
    // placeholder is filled, as the second line shows.
    FirstUtil::WriteLog("plain {0}");
    FirstUtil::WriteLog("create out dir {0}", "1.0.2");
    FirstUtil::IsShowLog = false;
    FirstUtil::WriteLog("hidden {0}", 1);
    // Comparing the complete list also proves that the line written with the switch off left no
    // trace.
    EXPECT_EQ(Lines(ConsoleKind::Log), (std::vector<std::string>{"plain {0}", "create out dir 1.0.2"}));
}

}  // namespace
}  // namespace moon
