/*
 * Formats the launcher's static settings and file counts as indented text. Nothing is cached, so
 * the output reflects the moment of the call; the client calls it after the last frame and before
 * the engine quits.
 */
#include "SettingsSummary.h"

#include <sstream>

#include "common/FirstResource.h"
#include "common/FirstUtil.h"

namespace moon::app {

std::string DescribeSettings() {
    std::ostringstream out;
    // Takes strings only, so flags become True or False and numbers go through to_string. A
    // PackType of 2 prints as "  PackType: 2".
    auto line = [&out](const char* name, const std::string& value) { out << "  " << name << ": " << value << "\n"; };
    line("PackVersion", FirstUtil::PackVersion);
    line("OutVersion", FirstUtil::OutVersion);
    line("UpdateUrl", FirstUtil::UpdateUrl);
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
    line("packed files", std::to_string(packed ? packed->size() : 0));
    auto& downloaded = FirstResource::SdFileDic();
    // No dictionary and an empty one both print 0.
    line("downloaded files", std::to_string(downloaded ? downloaded->size() : 0));
    line("priority entries", std::to_string(FirstUtil::PriorityList.size()));
    return out.str();
}

}  // namespace moon::app
