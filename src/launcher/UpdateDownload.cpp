/*
 * Drives a download from plan to finished out dir. Begin sets the totals and, at once or after the
 * size prompt, passes each path to LoadAsset, which starts a LoadAssetReal task or queues the path
 * when the slots are full. Each task that gets past its opening checks ends in HandlerLoadEnd,
 * which frees the slot, counts the success or requeues the failure, and then starts the next file
 * or calls LoadComplete. Update has to run every frame to move the progress and to restart a queue
 * with nothing in flight.
 */
#include "launcher/UpdateDownload.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "common/FormatText.h"
#include "common/Log.h"
#include "engine/Paths.h"
#include "launcher/ContentHosts.h"
#include "launcher/ErrorInfo.h"
#include "launcher/FirstLang.h"
#include "launcher/OutDirFiles.h"
#include "telemetry/FirstRecordMsg.h"
#include "telemetry/MsgType.h"

namespace moon {

namespace {

// A file is tried this often before all downloading stops.
constexpr int MAX_FAILURES = 3;
// After this many failures a file is asked of the backup root.
constexpr int FAILURES_BEFORE_BACKUP = 2;
// Counts frames with files waiting and none loading; the counter is not reset when loading
// resumes, so the frames need not be consecutive.
constexpr int WATCHDOG_FRAMES = 11;
constexpr int PROGRESS_EVERY_FRAMES = 6;

enum LoadEnd { Loaded = 0, NoBytes = 1, WrongChecksum = 2, NotWritten = 3 };

// The platform's bundle manifest ("Android/Android") changes with every build of the
// bundles and is taken without a checksum comparison.
bool IsBundleManifest(std::string_view key) {
    const std::string& platform = FirstUtil::platform.empty() ? std::string("Android") : FirstUtil::platform;
    // Matches anywhere in the key, so folders before or text after the name do not matter.
    return key.find(platform + "/" + platform) != std::string_view::npos;
}

std::string ChecksumOf(std::string_view bytes) { return FirstUtil::Crc32(bytes); }

std::optional<std::string> StagedChecksum(const std::string& key) {
    if (!Paths::StaysInside(key)) return std::nullopt;
    std::filesystem::path staged = std::filesystem::path(FirstUtil::OutTmpPath()) / key;
    std::error_code ec;
    // No staged file gives nullopt, which differs from every string, even the empty checksum of a
    // file the base list lacks.
    if (!std::filesystem::is_regular_file(staged, ec)) return std::nullopt;
    std::ifstream in(staged, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ChecksumOf(bytes);
}

}  // namespace

// Expects a fresh object: currIndex, currSize, failDic and IsLoadFail are not reset here. An empty
// plan goes straight to LoadComplete, so the file list is still written and onComplete still
// called.
void UpdateDownload::Begin(std::string root, DownloadPlan plan, int currentProgress, NetworkReachability network) {
    loadRootPath = std::move(root);
    downList = std::move(plan.downList);
    allSize = plan.allSize;
    allDown = static_cast<int>(downList.size());
    FirstUtil::WriteLog("need download: " + std::to_string(allDown));
    FirstUtil::AddStepLog("7,initDownload:" + std::to_string(allDown));
    if (allDown == 0) {
        LoadComplete();
        return;
    }
    startValue = currentProgress;
    leftValue = 100 - startValue;
    SetProgress(startValue);
    if (!NeedsSizePrompt(allSize, network, FirstUtil::Kong()) || !m_view.showAlert) {
        LoadMultiAsset(downList);
        return;
    }
    // Both answers hold a bare `this`, so this object must live as long as the prompt can be
    // answered.
    m_view.showAlert(KilobytesToMegabytes(allSize), [this] { OnConfirm(); }, [this] { OnCancel(); });
}

void UpdateDownload::OnConfirm() { LoadMultiAsset(downList); }

void UpdateDownload::OnCancel() { FirstUtil::ReleaseAndExit(false); }

void UpdateDownload::Update() {
    if (loadingDic.empty() && !waitingList.empty() && ++checkLoadingSign >= WATCHDOG_FRAMES) {
        checkLoadingSign = 0;
        // Nothing is in flight, so a full count comes from tasks that returned early without
        // giving their slot back; without the reset LoadWaiting would refuse to start anything.
        if (currLoadingNumWWW >= LoadMaxNumWWW) currLoadingNumWWW = 0;
        LoadWaiting();
    }
    if (!loadingDic.empty() && ++checkProcSign % PROGRESS_EVERY_FRAMES == 0) {
        // With startValue 20, leftValue 80, allSize 1000 and currSize 250 this gives 20 + 20000 /
        // 1000 = 40. Multiplying first matters, as 250 / 1000 is 0 in integers.
        SetProgress(startValue + (allSize > 0 ? currSize * leftValue / allSize : 0));
    }
}

void UpdateDownload::LoadMultiAsset(std::vector<std::string> paths) {
    // A copy: files already staged finish at once, and the last of them completes the
    // download, which empties downList while this loop runs.
    for (const auto& path : paths) LoadAsset(path);
}

void UpdateDownload::LoadAsset(const std::string& path) {
    if (currLoadingNumWWW >= LoadMaxNumWWW) {
        waitingList.push_back(path);
        return;
    }
    // The slot is taken before the task starts, because a file already staged finishes at once and
    // HandlerLoadEnd gives the slot back.
    ++currLoadingNumWWW;
    if (auto* owner = m_owner.get()) owner->StartTask(LoadAssetReal(path));
}

void UpdateDownload::LoadWaiting() {
    if (waitingList.empty() || currLoadingNumWWW >= LoadMaxNumWWW) return;
    // Copied because pop_front destroys the element.
    std::string next = waitingList.front();
    waitingList.pop_front();
    LoadAsset(next);
}

// The path is taken by value so that the coroutine keeps its own copy after the caller's string is
// gone.
Task UpdateDownload::LoadAssetReal(std::string path) {
    // This is how a final failure stops everything: files still queued are taken out and dropped
    // here without a request.
    if (IsLoadFail) co_return;
    if (m_view.isStopUpdate && m_view.isStopUpdate()) {
        SetLoadInfo(FirstLang::FIRST_MSG_10);
        co_return;
    }
    const auto& base = FirstResource::BaseFileDic();
    // An owned string, so it stays valid across the co_await; empty when the base list lacks the
    // file.
    std::string needCrc(base ? base->Find(path).value_or(std::string_view{}) : std::string_view{});
    if (StagedChecksum(path) == needCrc) {
        FirstUtil::WriteLog("download pass by: {0}", path);
        HandlerLoadEnd(path, Loaded);
        co_return;
    }
    FirstUtil::WriteLog("download file:" + path);
    auto failures = failDic.find(path);
    int failed = failures == failDic.end() ? 0 : failures->second;
    // With 0 earlier failures the checksum is passed; with 1 or 2 it is empty and the flag false;
    // with 3 the flag is true (3 > 2).
    std::string url = failed == 0 ? ContentHosts::changePath(loadRootPath, path, needCrc, false)
                                  : ContentHosts::changePath(loadRootPath, path, "", failed > FAILURES_BEFORE_BACKUP);
    auto www = WebRequest::Get(url);
    www->Send();
    // The map holds a plain pointer to a request this coroutine owns, so the entry is removed as
    // soon as the wait ends.
    loadingDic[path] = www.get();
    co_await *www;
    loadingDic.erase(path);

    if (www->result() != WebRequestResult::Success) {
        std::string text = GetErrorInfo2(*www, "Host Update Res:");
        Log::Error(text);
        FirstRecordMsg::Error(text, MsgType::DownLoadNetFileFail);
        HandlerLoadEnd(path, NoBytes);
        RecordFailMsg(text);
        co_return;
    }
    std::string_view bytes = www->text();
    std::string downCrc = ChecksumOf(bytes);
    // The manifest exception applies only to downloaded bytes; a staged manifest with another
    // checksum is fetched again.
    if (downCrc == needCrc || IsBundleManifest(path)) {
        auto failure = OutDirFiles::WriteTmpFile(path, www->bytes());
        if (!failure) {
            HandlerLoadEnd(path, Loaded);
            co_return;
        }
        HandlerLoadEnd(path, NotWritten);
        // Has to follow HandlerLoadEnd, which sets the IsLoadFail that RecordFailMsg tests.
        RecordFailMsg(*failure);
        co_return;
    }
    std::string text = FormatText("{0} crc error! down:{1}  need:{2}", path, downCrc, needCrc);
    Log::Error(text);
    FirstRecordMsg::Error(text, MsgType::CrcError);
    HandlerLoadEnd(path, WrongChecksum);
    RecordFailMsg(text);
}

void UpdateDownload::HandlerLoadEnd(const std::string& path, int type) {
    --currLoadingNumWWW;
    loadingDic.erase(path);
    if (type == Loaded) {
        ++currIndex;
        failDic.erase(path);
        // A size of zero or less adds nothing, so the progress cannot run backwards.
        int size = FirstResource::GetFileSize(path);
        if (size > 0) currSize += size;
        if (!IsLoadFail) {
            SetLoadInfo(FirstLang::FIRST_MSG_21 + MegabytesText(KilobytesToMegabytes(currSize)) + "MB/" +
                        MegabytesText(KilobytesToMegabytes(allSize)) + "MB");
        }
    } else {
        int failed = ++failDic[path];
        // The count starts at 0, so failures 1 to 3 lead to a retry and the fourth (4 > 3) stops
        // the update.
        if (failed > MAX_FAILURES) {
            const std::string& message = type == NoBytes         ? FirstLang::FIRST_MSG_12
                                         : type == WrongChecksum ? FirstLang::FIRST_MSG_13
                                                                 : FirstLang::FIRST_MSG_20;
            SetLoadInfo(message + path);
            IsLoadFail = true;
        }
        // Goes to the front, so the LoadWaiting below retries this file before the others; the
        // search keeps it from being queued twice.
        if (std::find(waitingList.begin(), waitingList.end(), path) == waitingList.end()) waitingList.push_front(path);
    }
    // currIndex counts successes only, so a file that is given up keeps LoadComplete from running.
    if (currIndex < allDown) {
        LoadWaiting();
    } else {
        LoadComplete();
    }
}

void UpdateDownload::LoadComplete() {
    FirstUtil::AddStepLog("8,LoadComplete:");
    // A file that cannot be moved into the out dir (a full disk) stops the update with
    // the write failure's message; the staged files and the unchanged out list let the
    // next start resume from there.
    if (auto copied = OutDirFiles::CopyOutTmpFile(downList); !copied) {
        std::string text = FormatText("LoadComplete: cannot copy {0}: {1}", copied.error().key, copied.error().message);
        Log::Error(text);
        FirstRecordMsg::Error(text, MsgType::WriteFileError);
        SetLoadInfo(FirstLang::FIRST_MSG_20 + copied.error().key);
        return;
    }
    // Runs after the copy because it checks which files the out dir holds. Staging is removed only
    // after that, since a failed copy needs the staged files for the next attempt.
    WriteFileList();
    OutDirFiles::RemoveDir(FirstUtil::OutTmpPath());
    downList.clear();
    FirstUtil::WriteLog("download all done.");
    SetProgress(100);
    if (m_view.onComplete) m_view.onComplete();
}

void UpdateDownload::WriteFileList() {
    // Everything the base list names is on the device now: it joins the downloaded list,
    // and the out list records what the out dir really holds.
    auto downloaded = std::make_shared<FileDic>();
    if (const auto& sd = FirstResource::SdFileDic()) {
        for (auto [key, crc] : *sd) downloaded->Set(key, crc);
    }
    if (const auto& base = FirstResource::BaseFileDic()) {
        for (auto [key, crc] : *base) downloaded->Set(key, crc);
    }
    // Emptied only after its entries have been merged above.
    FirstResource::_baseFileDic = std::make_shared<FileDic>();
    FirstResource::_sdFileDic = downloaded;
    FileDic present;
    // The list in memory keeps every merged key, but one without a regular file in the out dir is
    // left out of filelist.txt.
    for (auto [key, crc] : *downloaded) {
        std::error_code ec;
        if (Paths::StaysInside(key) && std::filesystem::is_regular_file(std::filesystem::path(FirstUtil::OutDir()) / key, ec)) {
            present.Set(key, crc);
        }
    }
    OutDirFiles::WriteOutText("filelist.txt", FirstResource::WriteFileList(present));
}

void UpdateDownload::RecordFailMsg(const std::string& errorMsg) {
    // Retries stay silent here; once the update has failed, each later failure of a file still in
    // flight is reported too.
    if (IsLoadFail) FirstRecordMsg::Error("UpdateFail:" + errorMsg, MsgType::UpdateFail);
}

void UpdateDownload::SetLoadInfo(const std::string& text) const {
    if (m_view.setLoadInfo) m_view.setLoadInfo(text);
}

void UpdateDownload::SetProgress(int value) const {
    if (m_view.setProgress) m_view.setProgress(value);
}

}  // namespace moon
