/*
 * Tests how the launcher picks its language and what follows from that choice. The settings are
 * static members of FirstUtil, so a test first writes the region, the multi-language switch or a
 * stored preference, then calls SetLang, CheckLang or InitLanguage and reads the outcome from
 * CurrLang. The last tests cover a path and flags derived from such settings, and the iOS version
 * check.
 */
#include <gtest/gtest.h>

#include "LauncherTest.h"

namespace moon {
namespace {

class FirstUtilLangTest : public test::LauncherTest {
protected:
    static void SetDeviceLanguage(SystemLanguage language) { Device::Set({.systemLanguage = language}); }
};

TEST_F(FirstUtilLangTest, SetLangFollowsTheRegionAndTheDeviceLanguage) {
    using L = SystemLanguage;
    // Column i pairs with entry i of languages in each row, so both lists must keep the same order
    // and length.
    const L columns[] = {L::Chinese, L::German, L::Indonesian, L::Thai, L::Vietnamese,
                         L::Russian, L::French, L::Turkish,    L::Japanese};
    struct Row {
        const char* region;
        const char* languages[9];
    };
    // The region decides which device languages count: a French device gets "fr" under "us" but
    // "en" under "eu". Since "usfr" does not act like "us", the region is matched as a whole and
    // not by its start.
    const Row rows[] = {
        {"th", {"cn", "ge", "id", "th", "vn", "en", "en", "en", "en"}},
        {"eu", {"cn", "ge", "en", "en", "en", "ru", "en", "en", "en"}},
        {"ru", {"cn", "en", "en", "en", "en", "ru", "en", "en", "en"}},
        {"us", {"cn", "ge", "en", "en", "en", "ru", "fr", "tr", "en"}},
        {"cn", {"en", "en", "en", "en", "en", "en", "en", "en", "en"}},
        {"kr", {"en", "en", "en", "en", "en", "en", "en", "en", "en"}},
        {"usfr", {"en", "en", "en", "en", "en", "en", "en", "en", "en"}},
    };
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < std::size(columns); ++i) {
            FirstUtil::DefaultLang = row.region;
            SetDeviceLanguage(columns[i]);
            FirstUtil::SetLang();
            EXPECT_EQ(FirstUtil::CurrLang, row.languages[i]) << row.region << " column " << i;
        }
    }
}

TEST_F(FirstUtilLangTest, EveryChineseVariantCountsAsChinese) {
    FirstUtil::DefaultLang = "us";
    for (auto language : {SystemLanguage::ChineseSimplified, SystemLanguage::ChineseTraditional}) {
        SetDeviceLanguage(language);
        FirstUtil::SetLang();
        EXPECT_EQ(FirstUtil::CurrLang, "cn");
    }
}

TEST_F(FirstUtilLangTest, CheckLangKeepsKnownLanguagesOnly) {
    struct Case {
        const char* lang;
        const char* expected;
    };
    // Codes are matched with their case, and an unknown one becomes English: "jp" and "TH" both
    // end as "en".
    const Case cases[] = {
        {"th", "th"}, {"vn", "vn"}, {"cn", "cn"}, {"ru", "ru"}, {"ge", "ge"}, {"fr", "fr"},
        {"id", "id"}, {"tr", "tr"}, {"en", "en"}, {"jp", "en"}, {"TH", "en"}, {"", "en"},
    };
    for (const auto& c : cases) {
        FirstUtil::CheckLang(c.lang);
        EXPECT_EQ(FirstUtil::CurrLang, c.expected) << '"' << c.lang << '"';
    }
}

TEST_F(FirstUtilLangTest, TheStoredLanguageWinsOverTheDevice) {
    FirstUtil::IsMutLang = true;
    FirstUtil::DefaultLang = "th";
    SetDeviceLanguage(SystemLanguage::Thai);
    Preferences::SetString(FirstUtil::LangKey, "vn");
    FirstUtil::InitLanguage();
    EXPECT_EQ(FirstUtil::CurrLang, "vn");

    // An unknown stored code ends as English and not as the device choice, which would be "th" in
    // this region.
    Preferences::SetString(FirstUtil::LangKey, "jp");
    FirstUtil::InitLanguage();
    EXPECT_EQ(FirstUtil::CurrLang, "en");
}

TEST_F(FirstUtilLangTest, WithoutAStoredLanguageTheDeviceChoiceIsStoredAndSaved) {
    FirstUtil::IsMutLang = true;
    FirstUtil::DefaultLang = "us";
    SetDeviceLanguage(SystemLanguage::French);
    FirstUtil::InitLanguage();
    EXPECT_EQ(FirstUtil::CurrLang, "fr");
    Preferences::Reload();
    EXPECT_EQ(Preferences::GetString(FirstUtil::LangKey), "fr");
}

TEST_F(FirstUtilLangTest, AMultiLanguageChineseRegionBuildChoosesEnglish) {
    // The Langs line turns the multi-language switch on, while the region stays at its start value
    // "cn", for which SetLang gives English even on a Chinese device.
    FirstUtil::ApplyPackedSettings("", "Langs=cn,中文;en,English\n", "");
    SetDeviceLanguage(SystemLanguage::Chinese);
    FirstUtil::InitLanguage();
    EXPECT_EQ(FirstUtil::CurrLang, "en");
}

TEST_F(FirstUtilLangTest, ASingleLanguageBuildKeepsEnglishAndStoresNothing) {
    // The multi-language switch is left at its start value, off, so neither the Thai region nor
    // the Thai device has an effect.
    SetDeviceLanguage(SystemLanguage::Thai);
    FirstUtil::DefaultLang = "th";
    FirstUtil::InitLanguage();
    EXPECT_EQ(FirstUtil::CurrLang, "en");
    EXPECT_FALSE(Preferences::HasKey(FirstUtil::LangKey));
}

TEST_F(FirstUtilLangTest, FirstLangPathPackLangAndHttps) {
    EXPECT_EQ(FirstUtil::GetFirstLangPath(), "FirstLang.txt");
    FirstUtil::IsMutLang = true;
    FirstUtil::CurrLang = "cn";
    EXPECT_EQ(FirstUtil::GetFirstLangPath(), "FirstLang.txt");
    FirstUtil::CurrLang = "th";
    EXPECT_EQ(FirstUtil::GetFirstLangPath(), "Langs/th/FirstLang.txt");

    // Thai counts as packed with or without a third field and with a closing semicolon. Chinese
    // does not, although it is listed, and Thai stops counting once the multi-language switch is
    // off.
    FirstUtil::Langs = "cn,中文,1;th,ไทย,2";
    EXPECT_TRUE(FirstUtil::IsPackLang());
    FirstUtil::Langs = "cn,中文;th,ไทย;";
    EXPECT_TRUE(FirstUtil::IsPackLang());
    FirstUtil::CurrLang = "cn";
    EXPECT_FALSE(FirstUtil::IsPackLang());
    FirstUtil::IsMutLang = false;
    FirstUtil::CurrLang = "th";
    EXPECT_FALSE(FirstUtil::IsPackLang());

    EXPECT_FALSE(FirstUtil::IsUseHttps());
    FirstUtil::DefaultLang = "jp";
    EXPECT_TRUE(FirstUtil::IsUseHttps());
}

TEST_F(FirstUtilLangTest, TheiOSVersionComparesInOrdinalOrder) {
    struct Case {
        const char* os;
        bool expected;
    };
    // The limit itself counts: "iOS 13.4" gives true, "iOS 13.4.1" sorts after it as a longer text
    // with the same start, and "iOS 13.3.1" falls short at '3' against '4'.
    const Case cases[] = {
        {"iOS 13.4", true},        {"iOS 13.4.1", true}, {"iOS 14.0", true}, {"iOS 13.3.1", false},
        {"iOS 9.3", true},  // ordinal: '9' comes after '1'
        {"Android OS 14 / API-34", false},
        {"Linux", false},
    };
    for (const auto& c : cases) {
        Device::Set({.operatingSystem = c.os});
        FirstUtil::CheckiOSVersion();
        EXPECT_EQ(FirstUtil::isGreater13_4, c.expected) << c.os;
    }
}

}  // namespace
}  // namespace moon
