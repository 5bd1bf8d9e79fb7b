// FirstUtil: the interface language and the device facts it depends on.
#include <array>

#include "common/FirstUtil.h"
#include "common/detail/TextScan.h"
#include "engine/Device.h"
#include "engine/Preferences.h"

namespace moon {

namespace {

// The device languages a region tells apart; every other language is "any other".
enum class LangColumn { Chinese, German, Indonesian, Thai, Vietnamese, Russian, French, Turkish, Other, COUNT };

// Chinese is settled by IsChinese before the switch, so every variant it accepts shares one
// column. The result is used as an array index by SetLang, and a language without a case of its
// own lands in Other rather than failing.
LangColumn ColumnOf(SystemLanguage language) {
    if (IsChinese(language)) return LangColumn::Chinese;
    switch (language) {
        case SystemLanguage::German: return LangColumn::German;
        case SystemLanguage::Indonesian: return LangColumn::Indonesian;
        case SystemLanguage::Thai: return LangColumn::Thai;
        case SystemLanguage::Vietnamese: return LangColumn::Vietnamese;
        case SystemLanguage::Russian: return LangColumn::Russian;
        case SystemLanguage::French: return LangColumn::French;
        case SystemLanguage::Turkish: return LangColumn::Turkish;
        default: return LangColumn::Other;
    }
}

// One row of the table below. The languages are matched to LangColumn by position alone, so a new
// enumerator before COUNT needs a value at the same place in every row; a row left short would end
// in empty codes.
struct RegionLanguages {
    std::string_view region;
    std::array<std::string_view, static_cast<std::size_t>(LangColumn::COUNT)> languages;
};

// Columns: Chinese, German, Indonesian, Thai, Vietnamese, Russian, French, Turkish, other.
// A region not listed serves English to every device.
constexpr RegionLanguages REGION_LANGUAGES[] = {
    {"th", {"cn", "ge", "id", "th", "vn", "en", "en", "en", "en"}},
    {"eu", {"cn", "ge", "en", "en", "en", "ru", "en", "en", "en"}},
    {"ru", {"cn", "en", "en", "en", "en", "ru", "en", "en", "en"}},
    {"us", {"cn", "ge", "en", "en", "en", "ru", "fr", "tr", "en"}},
};

constexpr std::string_view FALLBACK_LANGUAGE = "en";
constexpr std::string_view KNOWN_LANGUAGES[] = {"th", "vn", "cn", "ru", "ge", "fr", "id", "tr"};
constexpr std::string_view IOS_MARK = "iOS";
constexpr std::string_view IOS_13_4 = "iOS 13.4";

}  // namespace

// Reads IsMutLang and, through SetLang, DefaultLang, so ApplyPackedSettings has to run first. A
// stored choice wins over the device language; detection happens only while nothing is stored, and
// its result is saved so that later starts keep it.
void FirstUtil::InitLanguage() {
    if (!IsMutLang) return;
    std::string stored = Preferences::GetString(LangKey);
    if (!stored.empty()) {
        CheckLang(stored);
        return;
    }
    SetLang();
    Preferences::SetString(LangKey, CurrLang);
    Preferences::Save();
}

// Picks the row by DefaultLang and the column by device language. A French device gets "fr" in
// region "us" but "en" in region "th".
void FirstUtil::SetLang() {
    auto column = static_cast<std::size_t>(ColumnOf(Device::Info().systemLanguage));
    for (const auto& row : REGION_LANGUAGES) {
        if (row.region == DefaultLang) {
            CurrLang = row.languages[column];
            return;
        }
    }
    CurrLang = FALLBACK_LANGUAGE;
}

// Matching is exact, so "TH" or an unknown code becomes "en". The preference itself is not
// rewritten here.
void FirstUtil::CheckLang(std::string_view lang) {
    std::string_view checked = FALLBACK_LANGUAGE;
    for (auto known : KNOWN_LANGUAGES) {
        if (known == lang) checked = known;
    }
    CurrLang = std::string(checked);
}

std::string FirstUtil::GetFirstLangPath() {
    if (!IsMutLang || CurrLang == "cn") return "FirstLang.txt";
    return "Langs/" + CurrLang + "/FirstLang.txt";
}

bool FirstUtil::IsPackLang() {
    if (!IsMutLang || Langs.empty()) return false;
    // A trailing ";" leaves an empty last entry; the packed language is the last real one.
    std::string_view lastEntry;
    // With Langs "th,1;cn,2;" the last non-empty entry is "cn,2", and its first comma field, "cn",
    // is what CurrLang is compared with.
    detail::ForEachField<';'>(Langs, [&](std::string_view entry) {
        if (!entry.empty()) lastEntry = entry;
    });
    std::string_view code[1];
    (void)detail::SplitFields<','>(lastEntry, code);
    return !lastEntry.empty() && code[0] == CurrLang;
}

bool FirstUtil::IsUseHttps() { return DefaultLang == "jp"; }

void FirstUtil::CheckiOSVersion() {
    const std::string& os = Device::Info().operatingSystem;
    isGreater13_4 = os.find(IOS_MARK) != std::string::npos && std::string_view(os) >= IOS_13_4;
}

}  // namespace moon
