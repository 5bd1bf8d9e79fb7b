// ResourceManager: the background download of the server-only bundles while the game
// runs, and the writers of the out dir.

#include <algorithm>

#include "assets/ResourceManager.h"
#include "assets/Util.h"
#include "assets/detail/LogAndReport.h"
#include "common/FirstUtil.h"
#include "common/FormatText.h"
#include "common/Log.h"
#include "engine/WebRequest.h"
#include "launcher/ErrorInfo.h"
#include "launcher/OutDirFiles.h"
#include "telemetry/RecordMsg.h"
#include "telemetry/RecordType.h"

namespace moon {

namespace {

// The outcome of one download. LoadUpdateAssetEnd only tells SUCCEEDED from the rest, so all
// failures are retried alike.
enum FileError { SUCCEEDED = 0, REQUEST_FAILED = 1, CRC_MISMATCH = 2, NOT_WRITTEN = 3 };

constexpr int FILES_PER_LIST_SAVE = 100;
// The test is "greater than", so failures 1 to 3 put the bundle back in the queue and the fourth
// gives it up.
constexpr int MOST_FAILURES = 3;
// Also tested with "greater than": the third argument of ChangeHttpPath turns true once three
// failures are counted, which is the fourth and last attempt.
constexpr int BACKUP_AFTER_FAILURES = 2;
constexpr const char* FILE_LIST = "filelist.txt";
constexpr const char* VERSION_FILE = "version.txt";
constexpr const char* INIT_PACK_FILE = "initPack.txt";
constexpr int DISK_FULL_ALERT = 1;

}  // namespace

// Starts up to num downloads side by side. Each one that ends starts the next through
// LoadUpdateAssetEnd, so the number running does not grow.
void ResourceManager::StartXia(int num) {
    isStartBaoWai = true;
    // With nothing to download (0 of 0) this completes at once and clears isStartBaoWai, so the
    // loop below does not run.
    CheckActionComplete();
    for (int i = 0; i < num && isStartBaoWai; ++i) LoadUpdateWaiting();
}

void ResourceManager::LoadUpdateWaiting() {
    if (xiaList.empty()) return;
    // Wanted bundles go first; otherwise the last entry of xiaList is taken, which makes removal
    // cheap.
    std::optional<std::string> path = GetPriorityItem();
    if (!path) {
        path = std::move(xiaList.back());
        xiaList.pop_back();
    }
    LoadUpdateAsset(*path);
}

// Takes the newest wish first. A wish that is no longer in xiaList has been taken already and is
// dropped; a match leaves both lists, so it is not handed out twice.
std::optional<std::string> ResourceManager::GetPriorityItem() {
    auto& priority = FirstUtil::PriorityList;
    while (!priority.empty()) {
        std::string path = std::move(priority.back());
        priority.pop_back();
        if (auto listed = std::find(xiaList.begin(), xiaList.end(), path); listed != xiaList.end()) {
            xiaList.erase(listed);
            return path;
        }
    }
    return std::nullopt;
}

void ResourceManager::LoadUpdateAsset(const std::string& path) {
    // A bundle the foreground loader has, or is getting, is its business.
    bool foreground = haveLoadDic.contains(path) || loadingDic.contains(path) ||
                      std::any_of(LoadWaitingDic.begin(), LoadWaitingDic.end(), [&](const auto& waiting) {
                          auto record = ResourceInfos.find(waiting.first);
                          return record != ResourceInfos.end() && record->second->bundlePath == path;
                      });
    if (foreground) {
        // Ending it as a success counts it as done and moves on to the next bundle without a
        // download.
        LoadUpdateAssetEnd(path, SUCCEEDED);
        return;
    }
    StartTask(DownloadUpdateAsset(path));
}

Task ResourceManager::DownloadUpdateAsset(std::string path) {
    auto server = serverFileDic.find(path);
    if (server == serverFileDic.end()) {
        LoadUpdateAssetEnd(path, SUCCEEDED);
        co_return;
    }
    const std::string needCRC = server->second;
    const std::string serverPath = FormatText("{0}/{1}", Util::GetTargetPath(), path);
    auto failed = failDic.find(path);
    std::string address = failed == failDic.end()
                              ? ChangeHttpPath(serverPath, needCRC, false)
                              : ChangeHttpPath(serverPath, "", failed->second > BACKUP_AFTER_FAILURES);
    auto www = WebRequest::Get(address);
    www->Send();
    co_await *www;
    int result = SUCCEEDED;
    if (www->result() != WebRequestResult::Success) {
        detail::LogAndReport(GetErrorInfo2(*www, "Out Pack Res:"), RecordType::DownLoadNetFileFail);
        result = REQUEST_FAILED;
    } else if (std::string received = FirstUtil::Crc32(www->text()); received != needCRC || !isStartBaoWai) {
        detail::LogAndReport(FormatText("{0} crc error! down:{1}  need:{2}", path, received, needCRC),
                             RecordType::CrcError);
        result = CRC_MISMATCH;
    } else if (WriteOutFile(serverPath, www->bytes())) {
        StoreDownloaded(path, needCRC);
    } else {
        result = NOT_WRITTEN;
    }
    LoadUpdateAssetEnd(path, result);
}

// Every path of a background load ends here, which keeps the progress count right and the queue
// moving.
void ResourceManager::LoadUpdateAssetEnd(const std::string& path, int type) {
    auto size = [this, &path] {
        auto found = fileSizeDic.find(path);
        return found == fileSizeDic.end() ? 0 : found->second;
    };
    if (type != SUCCEEDED) {
        if (++failDic[path] > MOST_FAILURES) {
            // A bundle that is given up still counts as done; otherwise CurrCount could not reach
            // AllCount and the download would not finish.
            ++updateInfo.CurrCount;
            updateInfo.CurrSize += size();
        } else {
            // It needs both lists: the wish makes it the next one taken, and GetPriorityItem
            // ignores wishes that are not in xiaList.
            FirstUtil::PriorityList.push_back(path);
            xiaList.push_back(path);
        }
    } else {
        failDic.erase(path);
        ++updateInfo.CurrCount;
        updateInfo.CurrSize += size();
        // Saves when a success brings the count to 100, 200 and so on, so an interrupted run loses
        // little of the list without a write per file.
        if (updateInfo.CurrCount % FILES_PER_LIST_SAVE == 0) WriteFileList();
    }
    if (updateInfo.CurrCount < updateInfo.AllCount) {
        LoadUpdateWaiting();
        return;
    }
    WriteFileList();
    CheckActionComplete();
}

void ResourceManager::CheckActionComplete() {
    if (updateInfo.CurrCount < updateInfo.AllCount) return;
    isStartBaoWai = false;
    // The version is recorded only once every bundle is counted, and only if there is a new
    // version and UseIn is 0.
    if (!FirstUtil::newVersion.empty() && FirstUtil::UseIn == 0) {
        WriteOutText(VERSION_FILE, "version=" + FirstUtil::newVersion);
        WriteOutText(INIT_PACK_FILE, "1");
    }
}

void ResourceManager::ManFinish() {
    SaveFileList();
    isStartBaoWai = false;
    xiaList.clear();
}

void ResourceManager::SaveFileList() {
    if (isStartBaoWai || fileListUnsaved) WriteFileList();
}

void ResourceManager::StoreDownloaded(const std::string& path, const std::string& crc) {
    serverFileDic.erase(path);
    sdFileDic[path] = crc;
    fileListUnsaved = true;
}

void ResourceManager::OnApplicationQuit() { SaveFileList(); }

void ResourceManager::ResetInitPack() { WriteOutText(INIT_PACK_FILE, "0"); }

bool ResourceManager::WriteOutFile(const std::string& path, std::span<const std::uint8_t> buf) {
    auto failure =
        OutDirFiles::WriteUnder(Util::OutDir(), path, {reinterpret_cast<const char*>(buf.data()), buf.size()});
    if (!failure) return true;
    ShowDiskFull(*failure);
    Log::Exception(Log::ExceptionRecord{"IOException", *failure, {}});
    RecordMsg::Error(RecordType::WriteFileError,
                     ":::ExceMessage:" + *failure + "Write Error:" + path + ":::Stack:" + *failure);
    return false;
}

// For example, a two-byte "é" (C3 A9) gives one "?": C3 starts a sequence and adds it, A9 is a
// continuation byte and adds nothing.
void ResourceManager::WriteOutText(const std::string& path, std::string_view text) {
    std::string ascii;
    ascii.reserve(text.size());
    // UTF-8 sequences become one "?" each, as an ASCII encoder writes a character it lacks.
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ascii += static_cast<char>(c);
        } else if ((c & 0xC0) != 0x80) {
            ascii += '?';
        }
    }
    if (WriteOutFile(path, {reinterpret_cast<const std::uint8_t*>(ascii.data()), ascii.size()})) {
        Log::Debug("WriteOutText: {0} ok!", path);
    }
}

void ResourceManager::WriteFileList() {
    std::string list;
    const std::string& target = Util::GetTargetPath();
    for (const auto& [path, crc] : sdFileDic) {
        auto size = fileSizeDic.find(path);
        list += FormatText("{0}/{1}\t{2}\t{3}\n", target, path, crc, size == fileSizeDic.end() ? 0 : size->second);
    }
    if (auto failure = OutDirFiles::WriteUnder(Util::OutDir(), FILE_LIST, list)) {
        Log::Exception(Log::ExceptionRecord{"IOException", *failure, {}});
        RecordMsg::Error(RecordType::WriteFileError, *failure);
        return;
    }
    fileListUnsaved = false;
}

void ResourceManager::ShowDiskFull(std::string_view message) {
    // The flag is set only when LuaAlert exists, so a failure before the scripts install it does
    // not use up the single alert.
    if (_haveShowDiskFull || message.find("Disk full") == std::string_view::npos || !LuaAlert) return;
    _haveShowDiskFull = true;
    LuaAlert(DISK_FULL_ALERT);
}

}  // namespace moon
