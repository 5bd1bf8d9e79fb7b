/*
 * Turns a requested path into a bundle path and a place to load it from, all within the
 * constructor. The path is normalised first, then looked up in ResourceManager's static indexes,
 * where the first match decides loadPath. Those indexes must be filled beforehand, because the
 * lookup is not repeated.
 */
#include "assets/LoadResourceInfo.h"

#include "assets/ResourceManager.h"
#include "assets/Util.h"
#include "assets/detail/LogAndReport.h"
#include "common/FirstResource.h"
#include "common/FormatText.h"
#include "common/TextEdit.h"
#include "telemetry/RecordType.h"

namespace moon {

namespace {

std::string_view LastElement(std::string_view path) {
    auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The lower-cased path with its extension turned into ".ab": appended when the last
// element has none, otherwise every occurrence of the extension's text replaced (the
// replacement is textual, so "x.tex/y.tex" becomes "x.ab/y.ab").
std::string BundlePathOf(std::string_view path) {
    // `last` below is a view into this string, so the lowered copy needs a name that outlives it.
    std::string lower = ToLowerAscii(path);
    std::string_view last = LastElement(lower);
    auto dot = last.find_last_of('.');
    if (dot == std::string_view::npos) return lower + std::string(ResourceManager::ABExtension);
    return ReplaceAll(lower, last.substr(dot), ResourceManager::ABExtension);
}

std::string NameOf(std::string_view path) {
    std::string_view last = LastElement(path);
    // "UI/Hero.prefab" gives "Hero"; without a dot the count is npos and the whole element is
    // kept.
    return std::string(last.substr(0, last.find_last_of('.')));
}

}  // namespace

LoadResourceInfo::LoadResourceInfo(std::string_view path, int type, bool isDependency)
    : bundlePath(isDependency ? std::string(path) : BundlePathOf(path)), orialPath(path), type(type) {
    if (type == 0) name = NameOf(path);
    const std::string& target = Util::GetTargetPath();
    // The server index comes first because InitFileDic enters a file there when neither local
    // index held the server's checksum. The out dir precedes the package for a similar reason: its
    // index leaves out files identical to the packed ones.
    if (auto server = ResourceManager::serverFileDic.find(bundlePath); server != ResourceManager::serverFileDic.end()) {
        loadPath = FormatText("{0}/{1}", target, bundlePath);
        needCRC = server->second;
    } else if (ResourceManager::sdFileDic.contains(bundlePath)) {
        loadPath = FormatText("{0}{1}/{2}", Util::OutDir(), target, bundlePath);
    } else if (ResourceManager::appFileDic.contains(bundlePath)) {
        isLocal = true;
        // The package may hold the bundle under a replacement name; without an entry in
        // ResReplaceDic the bundle path itself is used.
        loadPath = Util::GetStreamingAssetsPathABLoad() +
                   std::string(FirstResource::ResReplaceDic.Find(bundlePath).value_or(bundlePath));
    } else {
        std::string text = "请求错误的路径:" + std::string(path) + "bundlePath：" + bundlePath;
        detail::LogAndReport(text, RecordType::AssetNotExist);
    }
}

}  // namespace moon
