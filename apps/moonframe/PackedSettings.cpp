/*
 * Loads the packed text files into the static holders FirstUtil and FirstResource, and prints
 * those holders back as text. ReadPackedSettings has to run before DescribeSettings for the packed
 * values to show. A file that cannot be read costs a warning, not the start.
 */
#include "PackedSettings.h"

#include <sstream>

#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "common/Log.h"

namespace moon::app {

namespace {

std::string ReadPacked(const Package& package, const std::string& name) {
    auto bytes = package.Read("assets/" + name);
    if (!bytes) {
        Log::Warn("packed " + name + " not read: " + bytes.error());
        return {};
    }
    // AsText's result is copied into a string of its own, so the text outlives the bytes read
    // here.
    return std::string(AsText(*bytes));
}

}  // namespace

void ReadPackedSettings(const Package& package) {
    // C++ leaves the order of these three reads open, so their warnings can come in any order. The
    // language choice follows once the settings are applied.
    FirstUtil::ApplyPackedSettings(ReadPacked(package, "version.txt"), ReadPacked(package, "gameDefine.txt"),
                                   ReadPacked(package, "ConstDefine.txt"));
    FirstUtil::InitLanguage();
    FirstResource::InitAppFileList(ReadPacked(package, "filelist.txt"));
    FirstResource::ReadPriorityList(ReadPacked(package, "Priority.txt"));
}

std::string DescribeSettings() {
    std::ostringstream out;
    auto line = [&out](const char* name, const std::string& value) { out << "  " << name << ": " << value << "\n"; };
    line("PackVersion", FirstUtil::PackVersion);
    line("ApkId", FirstUtil::ApkId);
    line("SDKName", FirstUtil::SDKName);
    line("platform", FirstUtil::platform);
    line("IsShowLog", FirstUtil::IsShowLog ? "True" : "False");
    line("IsMutLang", FirstUtil::IsMutLang ? "True" : "False");
    line("Langs", FirstUtil::Langs);
    line("DefaultLang", FirstUtil::DefaultLang);
    line("CurrLang", FirstUtil::CurrLang);
    line("PackType", std::to_string(FirstUtil::PackType));
    line("in review window", FirstUtil::IsInShenHeStatus() ? "True" : "False");
    line("package root", FirstUtil::GetStreamingAssetsPathNoTarget());
    line("out dir", FirstUtil::OutDir());
    auto& packed = FirstResource::AppFileDic();
    // A null dictionary prints 0, the same as an empty one.
    line("packed files", std::to_string(packed ? packed->size() : 0));
    line("priority entries", std::to_string(FirstUtil::PriorityList.size()));
    return out.str();
}

}  // namespace moon::app
