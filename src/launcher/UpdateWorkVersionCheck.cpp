// The version check: the check list, the server's version, the application-package
// check of iOS builds, and the decision between the up-to-date start and a resource
// download, which it runs to its end.

#include <algorithm>

#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "common/FormatText.h"
#include "common/GameDefine.h"
#include "common/Log.h"
#include "common/detail/TextScan.h"
#include "engine/Device.h"
#include "launcher/ContentHosts.h"
#include "launcher/DownloadPlan.h"
#include "launcher/FirstLang.h"
#include "launcher/UpdateWork.h"
#include "telemetry/FirstRecordMsg.h"
#include "telemetry/MsgType.h"
#include "telemetry/NewerEventMgr.h"

namespace moon {

namespace {

// Shares of the progress bar each control file adds when it is finished.
constexpr int CONTROL_FILE_SHARE = 2;
// On a run without the iOS package files, check.txt, version.txt and filelist.txt add 2 each and
// the base list 3, together 9. DownloadUpdate passes the bar's value on to the queue as its
// starting point.
constexpr int BASE_LIST_SHARE = 3;
// A version text longer than this is an error page, not a version.
constexpr std::size_t MAX_VERSION_TEXT = 100;

// Ordinal order, as the content server's versions are compared: the first differing
// character decides and a proper prefix is smaller. -1, 0 or 1.
int CompareOrdinal(std::string_view a, std::string_view b) {
    // Digits are compared as characters, not as numbers: "1.10" is smaller than "1.9" because '1'
    // comes before '9', and "1.2" is smaller than "1.2.1".
    int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts
// once and the length limit applies to characters.
std::size_t CharacterCount(std::string_view utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string FirstLine(std::string_view text) {
    auto lines = FirstUtil::ReadAllLines(text);
    return lines.empty() ? std::string() : lines.front();
}

std::string Trimmed(std::string_view text) {
    constexpr std::string_view SPACE = " \t\r\n\f\v";
    std::size_t first = text.find_first_not_of(SPACE);
    // Text of blanks alone returns here, because substr would throw on npos. For " 1.2\r\n" the
    // first index is 1 and the last is 3, which gives the 3 characters "1.2".
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(SPACE) - first + 1));
}

// The check list's entry for this build: by package key first, then by resource key.
std::optional<std::string_view> ForThisBuild(const TextDic& dic) {
    if (auto byPackage = dic.Find(FirstResource::PackageKey)) return byPackage;
    return dic.Find(FirstResource::ResourceKey);
}

}  // namespace

void UpdateWork::ApplyCheckList(const std::string& txt) {
    CheckList::InitCheck(txt, checkList);
    // Both keys carry the packed version and must be built before the lookups below use them:
    // ApkId "7" with version "1.2" gives "7_1.2".
    FirstResource::ResourceKey = FirstUtil::ApkId + "_" + FirstUtil::PackVersion;
    FirstResource::PackageKey = FirstUtil::PackageName + "_" + FirstUtil::PackVersion;
    FirstUtil::WriteLog("ResourceKey:{0} PackageKey:{1} ApkId:{2}", FirstResource::ResourceKey,
                        FirstResource::PackageKey, FirstUtil::ApkId);

    // The rows are in order of priority. Package entries come before ApkId entries, and within
    // each pair the entry for this exact version comes before the one for any version.
    struct Choice {
        const TextDic& dic;
        const std::string& key;
        const char* log;
    } choices[] = {
        {FirstResource::UpdateUrlDic, FirstResource::PackageKey, "set11: {0}"},
        {FirstResource::UpdateUrlDic2, FirstUtil::PackageName, "set22: {0}"},
        {FirstResource::UpdateUrlDic, FirstResource::ResourceKey, "set33: {0}"},
        {FirstResource::UpdateUrlDic2, FirstUtil::ApkId, "set44: {0}"},
    };
    // The first hit wins; with none, UpdateUrl keeps the address it had.
    for (const auto& choice : choices) {
        if (auto address = choice.dic.Find(choice.key)) {
            FirstUtil::UpdateUrl = std::string(*address);
            FirstUtil::WriteLog(choice.log, FirstUtil::UpdateUrl);
            break;
        }
    }
    // Comes after the table so that it overrides whichever row matched.
    if (!checkList.tempGrayUpdateUrl.empty()) FirstUtil::UpdateUrl = checkList.tempGrayUpdateUrl;
    if (auto control = ForThisBuild(FirstResource::CheckDic)) FirstUtil::CheckCtr = std::string(*control);
    if (auto special = ForThisBuild(FirstResource::SpcCheckDic)) {
        // A value that doesn't parse leaves SpcType as it was.
        if (auto type = detail::ParseDecimal(*special)) {
            GameDefine::SpcType = *type;
        } else {
            Log::Error("check.txt: the special type \"" + std::string(*special) + "\" is not a decimal integer");
        }
    }
}

// Makes the packed version both the installed and the new one, without asking the server. The path
// is joined as UpdateUrl + "1.2" + "/", so UpdateUrl has to end in a slash. LoadRootPath is set
// before InitLoadRootPathBakHost, which takes no argument.
void UpdateWork::InstallPackedVersion() {
    const std::string& version = FirstUtil::PackVersion;
    FirstRecordMsg::game_version = version;
    loadRootPath = FirstUtil::UpdateUrl + version + "/";
    FirstUtil::OutVersion = version;
    FirstUtil::newVersion = version;
    FirstUtil::LoadRootPath = loadRootPath;
    ContentHosts::InitLoadRootPathBakHost();
}

// Works through the check in order and can end in five ways: the command buttons, _updateOk for
// the hand-over, an error text, the package-update view, or a resource download. Only _updateOk
// lets Update go on; after an error text the view stays until LoadAgain starts the function anew.
Task UpdateWork::WorkerFunction() {
    if (_isCmd) {
        if (LoadingView* view = load.get()) view->SetCmdBtn();
        co_return;
    }
    // Ends the time in which Update accepts the finger gesture.
    _listnerInput = false;
    // With no address there is nothing to ask, so the launcher hands over with the content the
    // device has.
    if (FirstUtil::UpdateUrl.empty()) {
        SetProcessPercent(100);
        _updateOk = true;
        co_return;
    }
    FirstUtil::AddStepLog("1,InitWorker");

    bool checked = false;
    // In this state check.txt isn't requested: both values are fixed here and checked stays false.
    if (FirstUtil::IsInShenHeStatus()) {
        FirstUtil::CheckCtr = "1";
        GameDefine::SpcType = 1;
    } else {
        co_await controlFiles.LoadRootKeyTxt(FirstUtil::UpdateUrl, "check.txt", CONTROL_FILE_SHARE);
        std::string txt = controlFiles.EndDownLoadTxt(true, true);
        // A missing check list doesn't stop the start, unlike a missing version.txt: the settings
        // stay as they were and the check goes on.
        if (!txt.empty()) {
            ApplyCheckList(txt);
            checked = true;
        }
    }

    if (FirstUtil::UseIn == 1 && FirstUtil::XorKey > 0) {
        FirstUtil::UpdateUrl = ContentHosts::SetCmdUpdateUrl(FirstUtil::UpdateUrl);
    }
    // Called after the check list and SetCmdUpdateUrl have had their say, so the backup hosts
    // match the final address and not the one from start-up.
    ContentHosts::InitBakHost(FirstUtil::UpdateUrl);
    FirstUtil::AddStepLog("2,InitCheck:" + FirstUtil::CheckCtr);

    if (FirstUtil::Kong()) {
        if (FirstUtil::DefaultLang == "ru" && GameDefine::IsSpc()) FirstUtil::CurrLang = "ru";
        if (LoadingView* view = load.get()) view->SetVisibleLoadInfo(false);
        // A single-language build stops here with the packed version and the packed
        // batfilelist.txt in place of the server's list. A multi-language build goes on to the
        // server's version.
        if (!FirstUtil::IsMutLang) {
            InstallPackedVersion();
            if (LoadingView* view = load.get()) view->SetOutVersion(FirstUtil::PackVersion);
            std::string serverList;
            co_await ReadText("batfilelist.txt", FileSource::Packed, serverList);
            FirstResource::InitServerFileList(std::move(serverList));
            SetProcessPercent(100);
            _updateOk = true;
            co_return;
        }
    }

    if (LoadingView* view = load.get()) {
        view->ShowLoading();
        if (!FirstUtil::mixCodePre.empty()) {
            view->SetVisibleLoadInfo(true);
            if (!checked) view->SetSlider(false);
        }
    }
    NewerEventMgr::Send(NewerEventId::StartXia);

    co_await controlFiles.LoadRootKeyTxt(FirstUtil::UpdateUrl, "version.txt", CONTROL_FILE_SHARE);
    std::string versionText = controlFiles.EndDownLoadTxt(true, true);
    if (versionText.empty()) {
        SetInfoTip(FirstLang::FIRST_MSG_4);
        _updateOk = false;
        co_return;
    }
    // The length test catches long error pages and the two searches catch short ones, so a
    // 40-character page containing "html" is refused as well.
    if (CharacterCount(versionText) > MAX_VERSION_TEXT || versionText.find("html") != std::string::npos ||
        versionText.find("HTML") != std::string::npos) {
        SetInfoTip(FirstLang::FIRST_MSG_4 + "::version.txt");
        FirstRecordMsg::Error("versionCheck:" + versionText, MsgType::EnterGameLog);
        _updateOk = false;
        co_return;
    }
    FirstUtil::AddStepLog("3,Version:" + versionText);
    // A failed SDK start only shows a text; the version check continues.
    if (isKxInitFail) SetInfoTip(FirstLang::FIRST_MSG_14);

    if (FirstUtil::XorKey == 0 && _sdkName.find("IOS") != std::string::npos) {
        controlFiles.BeginDownLoad(ContentHosts::GetUrl(FirstUtil::UpdateUrl, _sdkName + "_apkversion.txt", false),
                                   CONTROL_FILE_SHARE);
        // BeginDownLoad puts the request into _wwwDown, and it must have finished before
        // EndDownLoadTxt reads the result.
        co_await *controlFiles._wwwDown;
        std::string apkVersion = controlFiles.EndDownLoadTxt(false, false);
        if (!apkVersion.empty()) {
            _serverSdkVersion = FirstLine(apkVersion);
            int order = CompareOrdinal(FirstUtil::PackVersion, _serverSdkVersion);
            FirstUtil::WriteLog("CheckAPKVersion - _localVersion:{0} _serverVersion:{1} Compare:{2}",
                                FirstUtil::PackVersion, _serverSdkVersion, order);
            // Only an older application needs a new package: "1.2" against "1.3" gives -1. An
            // equal or newer one goes on to the resource check, and so does an older one when the
            // server gives no package address.
            if (order < 0) {
                controlFiles.BeginDownLoad(ContentHosts::GetUrl(FirstUtil::UpdateUrl, _sdkName + "_apkurl.txt", false),
                                           CONTROL_FILE_SHARE);
                co_await *controlFiles._wwwDown;
                std::string apkUrl = controlFiles.EndDownLoadTxt(false, false);
                if (!apkUrl.empty()) {
                    FirstUtil::ApkUrl = FirstLine(apkUrl);
                    StartLauncherTask(ShowUpdateView());
                    SetInfoTip(FirstLang::FIRST_MSG_19);
                    SetProcessPercent(100);
                    // Leaves _updateOk unset, so the launcher stays on the update view and doesn't
                    // hand over.
                    co_return;
                }
            }
        }
    }

    // Blanks would count in the comparison: "1.2" is smaller than "1.2 " and would start a
    // needless download.
    std::string serverVersion = Trimmed(FirstLine(versionText));
    FirstRecordMsg::game_version = serverVersion;
    // The downloaded version takes precedence over the packed one. This local name hides the
    // member localVersion, whose text InitInfos has already cleared.
    const std::string& localVersion = FirstUtil::OutVersion.empty() ? FirstUtil::PackVersion : FirstUtil::OutVersion;
    int order = CompareOrdinal(localVersion, serverVersion);
    FirstUtil::WriteLog("CheckVer - MyVer:{0} ServerVer:{1} Compare:{2}", localVersion, serverVersion, order);
    // An equal or newer version is not enough: unless isInitPack is set and IsShowLog is off, the
    // file lists are compared all the same, even for "1.3" against "1.3".
    if (order >= 0 && isInitPack && !FirstUtil::IsShowLog) {
        FirstUtil::AddStepLog("4,VersionFinish:" + localVersion);
        SetProcessPercent(100);
        _updateOk = true;
        co_return;
    }
    co_await DownloadUpdate(serverVersion);
}

// Takes the version by value, so the task owns its copy across the waits. It only prepares the
// download: a failed list ends it with an error text and _updateOk unset, and a good one ends in
// download->Begin.
Task UpdateWork::DownloadUpdate(std::string svrVer) {
    loadRootPath = FirstUtil::UpdateUrl + svrVer + "/";
    // Multi-language content lies one folder deeper: version "1.3" with language "ru" ends in
    // "1.3/ru/".
    if (FirstUtil::IsMutLang) loadRootPath += FirstUtil::CurrLang + "/";
    FirstUtil::OutVersion = svrVer;
    FirstUtil::newVersion = svrVer;
    FirstUtil::LoadRootPath = loadRootPath;
    ContentHosts::InitLoadRootPathBakHost();
    if (LoadingView* view = load.get()) view->SetOutVersion(svrVer);

    co_await controlFiles.LoadKeyTxt(loadRootPath, "filelist.txt", CONTROL_FILE_SHARE);
    FirstUtil::AddStepLog("5,filelist:");
    std::vector<WebHeader> headers;
    // The headers are copied before EndDownLoadTxt finishes with the request, as the report below
    // needs them if the list turns out to be junk.
    if (controlFiles._wwwDown) headers = controlFiles._wwwDown->responseHeaders();
    std::string serverList = controlFiles.EndDownLoadTxt(true, true);
    if (serverList.empty()) {
        SetInfoTip(FirstLang::FIRST_MSG_8);
        co_return;
    }
    // Every real list names the script bundle; anything else is an error page or junk.
    if (serverList.find("lua_main.ab") == std::string::npos) {
        SetInfoTip(FirstLang::FIRST_MSG_13 + "filelist.txt");
        std::string text = "filelistHead:\n";
        for (const auto& header : headers) text += FormatText("{0}:{1}", header.name, header.value) + "\n";
        FirstRecordMsg::Error(text, MsgType::EnterGameLog);
        co_return;
    }
    FirstResource::InitServerFileList(std::move(serverList));

    std::string baseName = FirstUtil::PackType == 1 ? "basefilelist_little.txt" : "basefilelist.txt";
    co_await controlFiles.LoadKeyTxt(loadRootPath, baseName, BASE_LIST_SHARE);
    std::string baseList = controlFiles.EndDownLoadTxt(true, true);
    if (baseList.empty()) {
        SetInfoTip(FirstLang::FIRST_MSG_8);
        co_return;
    }
    FirstUtil::AddStepLog("6,basefilelist:");
    FirstResource::InitBaseFileDic(std::move(baseList));
    // The base dictionary is dereferenced, so InitBaseFileDic must have run first. The plan is
    // made from it, the files in the out dir, the packed files and the known sizes.
    DownloadPlan plan = PlanDownload(*FirstResource::BaseFileDic(), FirstResource::SdFileDic(),
                                     FirstResource::AppFileDic(), FirstResource::FileSizeDic());
    // From here Update drives the queue and this task ends. Its onComplete callback, set in Awake,
    // sets _updateOk when the files are there.
    download->Begin(loadRootPath, std::move(plan), _processPercent, Device::Info().internetReachability);
}

// Waits for nothing: the packed version is taken as it stands and the next Update may hand over.
// The co_return is what makes this function a task.
Task UpdateWork::WorkDemo() {
    InstallPackedVersion();
    SetProcessPercent(100);
    _updateOk = true;
    co_return;
}

}  // namespace moon
