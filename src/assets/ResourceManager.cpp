/*
 * Builds the static indexes that decide where a bundle is loaded from and answers questions about
 * them. InitFileDic compares the package, out dir and server tables by checksum, lists what has to
 * be downloaded, stores the caller's callback and calls StartUp. CheckInitComlete later releases
 * that callback when the Lua and common loads are far enough. GetResourceInfo hands out records
 * resolved from the indexes, so InitFileDic has to run before it.
 */
#include "assets/ResourceManager.h"

#include <filesystem>

#include "assets/AssetHolders.h"
#include "assets/Util.h"
#include "common/FirstUtil.h"
#include "common/FormatText.h"
#include "common/TextEdit.h"
#include "common/GameDefine.h"
#include "common/Log.h"
#include "engine/ComponentRegistry.h"
#include "launcher/ContentHosts.h"

namespace moon {

namespace {

constexpr int BASE_TIMEOUT_SECONDS = 10;
constexpr int KILOBYTES_PER_EXTRA_SECOND = 100;

}  // namespace

void ResourceManager::InitFileDic(const FileDic* appDic, const FileDic* sdDic, const FileDic* serDic,
                                  std::function<void()> callBack) {
    FirstUtil::AddStepLog("111,InitFileDic");
    updateInfo = {};
    const std::size_t prefix = static_cast<std::size_t>(GetTargetNumber());
    // Keys shorter than the prefix are not bundle paths of this platform; they have no
    // index key and are left out.
    auto forEach = [prefix](const FileDic* dic, auto&& each) {
        if (!dic) return;
        for (auto [key, crc] : *dic) {
            // The size is looked up by the full key, while the indexes use the key without its
            // platform prefix.
            if (key.size() > prefix) each(std::string(key.substr(prefix)), crc, FirstResource::GetFileSize(key));
        }
    };
    appFileDic = Index();
    fileSizeDic = {};
    if (appDic) {
        appFileDic.reserve(appDic->size());
        fileSizeDic.reserve(FirstResource::FileSizeDic().size());
    }
    forEach(appDic, [](std::string key, std::string_view crc, int size) {
        // The size is stored first because the next line moves the key away.
        fileSizeDic[key] = size;
        appFileDic[std::move(key)] = std::string(crc);
    });
    FirstUtil::AddStepLog("111,InitappFileDic");
    forEach(sdDic, [](std::string key, std::string_view crc, int size) {
        // An out dir file with the packed checksum is left out, so the package copy serves it.
        // This needs the package index to be complete already.
        if (auto packed = appFileDic.find(key); packed != appFileDic.end() && packed->second == crc) return;
        fileSizeDic[key] = size;
        sdFileDic[std::move(key)] = std::string(crc);
    });
    FirstUtil::AddStepLog("111,InitsdFileDic");
    forEach(serDic, [this](std::string key, std::string_view crc, int size) {
        // Runs last because it compares with both local indexes. With checksum A in the package
        // and B in the out dir, a server file with C is listed for download, while one with A or B
        // is not.
        for (const Index* local : {&appFileDic, &sdFileDic}) {
            if (auto found = local->find(key); found != local->end() && found->second == crc) return;
        }
        fileSizeDic[key] = size;
        serverFileDic[key] = std::string(crc);
        xiaList.push_back(std::move(key));
        updateInfo.AllSize += size;
    });
    FirstUtil::AddStepLog("111,InitserverFileDic");
    updateInfo.AllCount = static_cast<int>(xiaList.size());
    // Stored before StartUp, so the callback is in place should CheckInitComlete run during
    // start-up.
    InitInfoBackAction = std::move(callBack);
    StartUp();
    FirstUtil::AddStepLog("112,InitFileDicFinish");
}

void ResourceManager::Awake() { RegisterAssetHolders(ComponentRegistry::Instance()); }

// Pass the path without its extension, since one is appended regardless. A bundle known just to
// the server index answers false.
bool ResourceManager::ContainAsset(std::string_view path) {
    std::string key = ToLowerAscii(path) + std::string(ABExtension);
    return appFileDic.contains(key) || sdFileDic.contains(key);
}

std::string ResourceManager::ChangeHttpPath(std::string_view fileName, std::string_view version, bool isBakHost) {
    return ContentHosts::changePath(GameDefine::LoadRootPath, fileName, version, isBakHost);
}

std::string ResourceManager::GetPath(std::string_view fileName, bool& isLocal) {
    return FirstUtil::GetPathNoTarget(fileName, isLocal);
}

int ResourceManager::GetTimeOut(std::string_view path) {
    auto found = fileSizeDic.find(std::string(path));
    if (found == fileSizeDic.end()) return BASE_TIMEOUT_SECONDS;
    // Integer division: a recorded size of 250 gives 10 + 2 = 12 seconds, and a size below 100
    // adds nothing.
    return BASE_TIMEOUT_SECONDS + found->second / KILOBYTES_PER_EXTRA_SECOND;
}

// The extra 1 covers the slash after the target path: with a target of 7 characters, 8 are cut
// from the front of each key.
int ResourceManager::GetTargetNumber() { return static_cast<int>(Util::GetTargetPath().size()) + 1; }

LoadResourceInfo& ResourceManager::GetResourceInfo(std::string_view path, int type, bool isDependency) {
    // The key is the path exactly as passed, so two spellings that differ in case get separate
    // records. `type` and `isDependency` count just when the record is made; later calls get the
    // existing one.
    auto [slot, made] = ResourceInfos.try_emplace(std::string(path));
    if (made) slot->second = std::make_shared<LoadResourceInfo>(path, type, isDependency);
    return *slot->second;
}

void ResourceManager::CheckInitComlete() {
    FirstUtil::AddStepLog(FormatText("loadLua:{0} == loadCommon:{1}", loadLua, loadCommon));
    if (loadLua > 1 && loadCommon && InitInfoBackAction) {
        // The member is emptied before the call, so a nested CheckInitComlete cannot run the
        // callback twice, and a new callback stored during the call is not wiped afterwards.
        auto ready = std::exchange(InitInfoBackAction, nullptr);
        ready();
    }
}

void ResourceManager::Reset() {
    appFileDic = {};
    sdFileDic = {};
    serverFileDic = {};
    fileSizeDic = {};
    currentLoadNum = 0;
}

}  // namespace moon
