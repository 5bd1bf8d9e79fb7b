// ResourceManager: requests, dependencies, the five load slots and their queue, opens,
// verified downloads, uses and unloading.

#include <algorithm>
#include <utility>

#include "assets/CommonUtil.h"
#include "assets/GrayUtil.h"
#include "assets/ResourceManager.h"
#include "assets/detail/LogAndReport.h"
#include "assets/Util.h"
#include "common/FirstUtil.h"
#include "common/FormatText.h"
#include "common/Log.h"
#include "engine/Package.h"
#include "engine/WebRequest.h"
#include "launcher/ErrorInfo.h"
#include "telemetry/RecordMsg.h"
#include "telemetry/RecordType.h"

namespace moon {

namespace {

// Shader bundles are never released: materials made from them stay valid for good.
constexpr std::string_view NEVER_RELEASED = "shader";
// Attempts of a download: the fourth goes to the backup host, after it the callers get nothing.
constexpr int BACKUP_AFTER_FAILURES = 2;
// With both limits the count runs like this: after failures 1 and 2 the retry is not flagged for
// the backup host, after failure 3 it is (3 > 2), and failure 4 ends the attempts (4 > 3).
constexpr int MOST_FAILURES = 3;

// The file name without its extension: the asset a bundle's main asset is named by.
std::string AssetNameOf(std::string_view path) {
    // "ui/shop.ab" gives "shop" and "a.b.ab" gives "a.b". Without a slash the whole path is the
    // name, and without a dot nothing is cut off.
    auto slash = path.find_last_of('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return std::string(last.substr(0, last.find_last_of('.')));
}

bool AddOnce(std::vector<std::string>& list, const std::string& item) {
    if (std::find(list.begin(), list.end(), item) != list.end()) return false;
    list.push_back(item);
    return true;
}

}  // namespace

// Type and isDependency count on the first request alone; later requests for the same path get the
// existing record unchanged. A path first met as a dependency therefore keeps type 1 even when it
// is later requested with type 0.
ResourceManager::InfoPtr ResourceManager::InfoOf(const std::string& path, int type, bool isDependency) {
    auto [slot, made] = ResourceInfos.try_emplace(path);
    if (made) slot->second = std::make_shared<LoadResourceInfo>(path, type, isDependency);
    return slot->second;
}

void ResourceManager::LoadAsset(const std::string& path, LoadAssetFinish callBack, int type) {
    if (path.empty()) {
        if (callBack) callBack({}, path);
        return;
    }
    InfoPtr info = InfoOf(path, type, false);
    if (info->loadPath.empty()) {
        if (callBack) callBack({}, path);
        return;
    }
    if (auto loaded = haveLoadDic.find(info->bundlePath); loaded != haveLoadDic.end()) {
        AddResUseNum(*info, callBack);
        if (!callBack) return;
        // Copied out of the table, because the callback may unload this bundle and erase the entry
        // while it is still using the object.
        LoadedObject stored = loaded->second;
        // An open bundle is stored here when it was first loaded as a dependency or with another
        // type, so a type 0 request still has to take the asset out by its file name.
        if (stored.bundle && !stored.bundle->isScene() && type == 0) {
            callBack({nullptr, stored.bundle->LoadAsset(AssetNameOf(info->orialPath))}, info->orialPath);
        } else {
            callBack(stored, info->orialPath);
        }
        return;
    }
    unsigned key = OnlyKey();
    // The pending load carries just the key, not the callback. ClearLuaCallBack can thus drop the
    // callers while loads are running; the relay then finds no entry and records that instead of
    // calling.
    AssetsLoadCallback[key] = callBack;
    Handle<ResourceManager> self(this);
    LoadAssetFinish relay([self, key](const LoadedObject& object, const std::optional<std::string>& p) {
        ResourceManager* manager = self.get();
        if (!manager) return;
        auto registered = manager->AssetsLoadCallback.find(key);
        if (registered == manager->AssetsLoadCallback.end()) {
            RecordMsg::Error(RecordType::EnterGameLog, FormatText("CallBackError==Key:{0} Path:{1}", key, p.value_or("")));
            return;
        }
        // Taken out of the table before the call, so it cannot run twice and may itself start
        // loads that add entries to the same table.
        LoadAssetFinish call = std::move(registered->second);
        manager->AssetsLoadCallback.erase(registered);
        if (call) call(object, p);
    });
    DellDepenceAssent(info, std::move(relay));
}

// Counts the use, then sends the dependencies ahead of the bundle. Dependencies get no use count
// of their own; what keeps them loaded is the list of dependents in depenceDic.
void ResourceManager::DellDepenceAssent(const InfoPtr& info, LoadAssetFinish callBack) {
    if (info->orialPath.empty()) {
        callBack({}, info->orialPath);
        Log::Debug("path.orialPath is nullOrEmpty");
        return;
    }
    AddResUseNum(*info, callBack);
    if (auto loaded = haveLoadDic.find(info->bundlePath); loaded != haveLoadDic.end()) {
        callBack(loaded->second, info->orialPath);
        return;
    }
    std::vector<std::string> dependencies;
    // A bundle that is loading or queued has had its dependencies dealt with, so the request just
    // joins it. While the dependencies are still loading it is in neither table; a second request
    // then walks them again, and both requests meet in AddPathToLoadingList.
    if (!loadingDic.contains(info->bundlePath) && !LoadWaitingDic.contains(info->orialPath)) {
        dependencies = DependenciesOf(info->bundlePath);
    }
    if (dependencies.empty()) {
        AddPathToLoadingList(info, std::move(callBack), false);
        return;
    }
    // The main bundle is admitted once every dependency has answered, loaded or not.
    struct Count {
        std::size_t done = 0, all = 0;
    };
    // The total is fixed before the loop because a dependency that is already loaded answers
    // inside it. With two dependencies the first answer makes 1 of 2 and returns, and the second
    // makes 2 of 2 and admits the bundle. It is shared since the callback is copied into several
    // tables.
    auto count = std::make_shared<Count>(Count{0, dependencies.size()});
    Handle<ResourceManager> self(this);
    LoadAssetFinish counting([self, count, info, callBack](const LoadedObject&, const std::optional<std::string>&) {
        if (++count->done != count->all) return;
        if (ResourceManager* manager = self.get()) manager->AddPathToLoadingList(info, callBack, false);
    });
    for (const std::string& name : dependencies) {
        InfoPtr dependency = InfoOf(name, 1, true);
        // Recorded before the load starts, so that ReleaseFor keeps the dependency while this
        // bundle is listed. AddOnce stops repeated requests from listing the same dependent twice.
        AddOnce(depenceDic[name], info->bundlePath);
        // Goes straight to admission without looking up dependencies of its own, so the manifest's
        // list must already include the indirect ones.
        AddPathToLoadingList(dependency, counting, false);
    }
}

// Uses are counted per bundle, so different paths into one bundle share a count. UnloadAsset takes
// them off again.
void ResourceManager::AddResUseNum(const LoadResourceInfo& info, const LoadAssetFinish& callBack) {
    if (callBack) ++resUseNum[info.bundlePath];
}

// The tests run from cheapest answer to dearest: no location, loaded, loading, queued, free slot,
// queue. Running loads are keyed by bundle path but queued ones by requested path, so lookups must
// not mix the two.
void ResourceManager::AddPathToLoadingList(const InfoPtr& info, LoadAssetFinish callBack, bool isLoadWait) {
    if (info->loadPath.empty()) {
        if (callBack) callBack({}, info->orialPath);
    } else if (auto loaded = haveLoadDic.find(info->bundlePath); loaded != haveLoadDic.end()) {
        if (callBack) callBack(loaded->second, info->orialPath);
    } else if (auto loading = loadingDic.find(info->bundlePath); loading != loadingDic.end()) {
        loading->second.Add(callBack);
    } else if (auto waiting = LoadWaitingDic.find(info->orialPath); waiting != LoadWaitingDic.end()) {
        waiting->second.Add(callBack);
    } else if (currentLoadNum < MaxLoadWwwNum) {
        // The slot and the callers must be in place before the task starts, because
        // LoadFinishHandler gives the slot back and looks for the callers there.
        ++currentLoadNum;
        loadingDic[info->bundlePath] = std::move(callBack);
        // A record with a checksum stands for a bundle to be downloaded and verified; the others
        // are opened from the device.
        StartTask(info->needCRC ? LoadWebAB(info) : LoadAB(info));
        return;
    } else {
        LoadWaitingDic[info->orialPath] = std::move(callBack);
        LoadWaitingList.push_back(info->orialPath);
        return;
    }
    // Reached when the request took no slot. If it came from the queue, the next waiter has to be
    // tried now, since no completion will follow from this one to do it.
    if (isLoadWait) LoadWaiting();
}

void ResourceManager::LoadWaiting() {
    // With 5 loads running nothing is admitted; with 4 one request is. One per pass is enough, as
    // a completion frees a single slot.
    if (LoadWaitingList.empty() || currentLoadNum > MaxLoadWwwNum - 1) return;
    std::string path = LoadWaitingList.front();
    LoadWaitingList.erase(LoadWaitingList.begin());
    LoadAssetFinish callBack;
    if (auto waiting = LoadWaitingDic.find(path); waiting != LoadWaitingDic.end()) {
        callBack = std::move(waiting->second);
        LoadWaitingDic.erase(waiting);
    }
    auto record = ResourceInfos.find(path);
    if (record == ResourceInfos.end()) {
        // The record was removed while it waited: its callers still get their answer.
        if (callBack) callBack({}, path);
        LoadWaiting();
        return;
    }
    AddPathToLoadingList(record->second, std::move(callBack), true);
}

// Common end of both load tasks. The slot is freed first so that loads started by the callbacks
// can use it, and the queue gets its turn after them.
void ResourceManager::LoadFinishHandler(const InfoPtr& info, const LoadedObject& object) {
    --currentLoadNum;
    if (auto loading = loadingDic.find(info->bundlePath); loading != loadingDic.end()) {
        // The entry is removed before its callers run, so a request made from a callback does not
        // join a load that is already over. After a requeue by LoadWebFail there is no entry, and
        // nobody is called yet.
        LoadAssetFinish callBack = std::move(loading->second);
        loadingDic.erase(loading);
        if (callBack) callBack(object, info->orialPath);
    }
    LoadWaiting();
}

// The two reference parameters live in the awaiting task's frame, so this must be awaited to its
// end and not started on its own. When fetchError is set, opened is left as it came in.
Task ResourceManager::OpenAt(std::string path, bool descramble, AssetBundle::OpenResult& opened,
                             std::optional<std::string>& fetchError) {
    if (!descramble && !Package::ParseUrl(path)) {
        opened = co_await AssetBundle::LoadFromFileAsync(path);
        co_return;
    }
    // A packed bundle is read out of the application package; a scrambled one is
    // descrambled before it is opened.
    auto www = WebRequest::Get(path);
    www->Send();
    co_await *www;
    if (www->result() != WebRequestResult::Success) {
        fetchError = www->error();
        co_return;
    }
    Bytes bytes = www->bytes();
    if (descramble) (void)Util::SimpleXor(bytes, FirstUtil::XorKeyStr);
    opened = co_await AssetBundle::LoadFromMemoryAsync(std::move(bytes));
}

// Opens a bundle that needs no download. A failure is not retried: the callers get an empty
// object, nothing is stored, and a later request tries again.
Task ResourceManager::LoadAB(InfoPtr info) {
    AssetBundle::OpenResult opened = std::unexpected(std::string());
    std::optional<std::string> fetchError;
    // Descrambling applies to packed bundles alone; downloaded ones are opened as they lie in the
    // out dir.
    co_await OpenAt(info->loadPath, info->isLocal && FirstUtil::XorKey > 0, opened, fetchError);
    LoadedObject stored;
    if (fetchError) {
        detail::LogAndReport(FormatText("Error Path:{0}||Error Msg:{1}", info->loadPath, *fetchError),
                     RecordType::LoadLocalFileFail);
    } else if (!opened) {
        detail::LogAndReport(FormatText("Error Path:{0}", info->orialPath), RecordType::LoadLocalFileFail);
    } else {
        stored = ParseAb(*opened, *info);
    }
    // All branches must come through here, otherwise the slot stays taken and the callers wait for
    // good.
    LoadFinishHandler(info, stored);
}

Task ResourceManager::LoadWebAB(InfoPtr info) {
    const std::string& needCRC = *info->needCRC;
    std::string address;
    if (auto failed = loadWebFailDic.find(info->bundlePath); failed != loadWebFailDic.end()) {
        address = ChangeHttpPath(info->loadPath, "", failed->second > BACKUP_AFTER_FAILURES);
    } else {
        address = ChangeHttpPath(info->loadPath, needCRC, false);
    }
    auto www = WebRequest::Get(address);
    www->Send();
    co_await *www;
    LoadedObject stored;
    if (www->result() != WebRequestResult::Success) {
        detail::LogAndReport(GetErrorInfo2(*www, "Out Pack Res:"), RecordType::DownLoadNetFileFail);
        LoadWebFail(*info);
    } else if (std::string received = FirstUtil::Crc32(www->text()); received != needCRC) {
        detail::LogAndReport(FormatText("{0} crc error! down:{1}  need:{2}", info->loadPath, received, needCRC),
                     RecordType::CrcError);
        LoadWebFail(*info);
    } else {
        auto opened = co_await AssetBundle::LoadFromMemoryAsync(Bytes(www->bytes()));
        if (opened) {
            stored = ParseAb(*opened, *info);
        } else {
            detail::LogAndReport(FormatText("Error Path:{0}", info->orialPath), RecordType::LoadLocalFileFail);
        }
        if (WriteOutFile(info->loadPath, www->bytes())) StoreDownloaded(info->bundlePath, needCRC);
        loadWebFailDic.erase(info->bundlePath);
    }
    LoadFinishHandler(info, stored);
}

void ResourceManager::LoadWebFail(const LoadResourceInfo& info) {
    int failures = ++loadWebFailDic[info.bundlePath];
    if (failures > MOST_FAILURES) {
        // Clearing the count gives a later request for this bundle a full set of attempts again.
        loadWebFailDic.erase(info.bundlePath);
        return;
    }
    // The load goes back to the queue; the completion that follows frees its slot and
    // the queue pass starts the oldest waiting request, this one when nothing else waits.
    if (auto loading = loadingDic.find(info.bundlePath); loading != loadingDic.end()) {
        // The callers move along with the load, so requests arriving in the meantime join them.
        // The key changes from bundle path to requested path, as the queue expects.
        LoadWaitingDic[info.orialPath] = std::move(loading->second);
        loadingDic.erase(loading);
    }
    AddOnce(LoadWaitingList, info.orialPath);
}

// For type 0 the main asset is stored and the bundle closed with Unload(false), which leaves that
// asset usable. Scenes and other types keep the open bundle as the stored object.
LoadedObject ResourceManager::ParseAb(const std::shared_ptr<AssetBundle>& bundle, const LoadResourceInfo& info) {
    bool takesMainAsset = info.type == 0 && !bundle->isScene();
    LoadedObject stored{bundle, nullptr};
    if (takesMainAsset && info.name) {
        if (auto asset = bundle->LoadAsset(*info.name)) stored = {nullptr, asset};
    }
    // Does not overwrite: an object registered during the load, for instance by MualAddAsset,
    // stays in the table, although the callers of this load receive the one just parsed.
    haveLoadDic.try_emplace(info.bundlePath, stored);
    if (takesMainAsset) bundle->Unload(false);
    return stored;
}

// One registered callback serves the whole list. With two paths and returnBackPer it runs three
// times: twice with an object and its path, then once with no object and no path, which marks the
// end. A failed path counts as finished too.
void ResourceManager::LoadMultAssets(const std::vector<std::string>& paths, LoadAssetFinish backAction,
                                     int sourceType, bool returnBackPer) {
    unsigned key = OnlyKey();
    AssetsLoadCallback[key] = std::move(backAction);
    auto done = std::make_shared<std::size_t>(0);
    const std::size_t all = paths.size();
    Handle<ResourceManager> self(this);
    LoadAssetFinish each([self, key, done, all, returnBackPer](const LoadedObject& object,
                                                              const std::optional<std::string>& p) {
        ++*done;
        ResourceManager* manager = self.get();
        if (!manager) return;
        auto registered = manager->AssetsLoadCallback.find(key);
        if (registered == manager->AssetsLoadCallback.end()) return;
        if (returnBackPer && registered->second) {
            // A copy, because the callback may clear or grow the table while it runs. For the same
            // reason the entry is looked up again below before the final call.
            LoadAssetFinish call = registered->second;
            call(object, p);
        }
        if (*done < all) return;
        registered = manager->AssetsLoadCallback.find(key);
        if (registered == manager->AssetsLoadCallback.end()) return;
        LoadAssetFinish call = std::move(registered->second);
        manager->AssetsLoadCallback.erase(registered);
        if (call) call({}, std::nullopt);
    });
    for (const std::string& path : paths) LoadAsset(path, each, sourceType);
}

LoadedObject ResourceManager::LoadExistsAsset(const std::string& path, bool showError, std::optional<AssetKind> kind) {
    if (path.empty()) return {};
    auto record = ResourceInfos.find(path);
    if (record == ResourceInfos.end()) {
        if (showError) detail::LogAndReport("找不到路径：" + path, RecordType::AssetNotExist);
        return {};
    }
    const LoadResourceInfo& info = *record->second;
    auto loaded = haveLoadDic.find(info.bundlePath);
    if (loaded == haveLoadDic.end()) {
        if (showError) {
            detail::LogAndReport(FormatText("找不到资源：请求路径：{0} ====ab路径：{1}", path, info.bundlePath),
                         RecordType::AssetNotExist);
        }
        return {};
    }
    const LoadedObject& stored = loaded->second;
    // Without a kind the caller gets whatever is stored, which may be a bundle rather than an
    // asset.
    if (!kind) return stored;
    if (stored.asset && stored.asset->kind() == *kind) return stored;
    if (stored.bundle) {
        // An open bundle is searched for the asset named like the requested file. A wrong kind
        // ends in an empty result without a log line, even with showError.
        auto asset = stored.bundle->LoadAsset(AssetNameOf(info.orialPath));
        if (asset && asset->kind() == *kind) return {nullptr, asset};
    }
    return {};
}

std::shared_ptr<const Asset> ResourceManager::LoadedAssetOf(std::string_view bundlePath, std::string_view asset) {
    auto loaded = haveLoadDic.find(std::string(bundlePath));
    if (loaded == haveLoadDic.end()) return nullptr;
    const LoadedObject& stored = loaded->second;
    if (stored.bundle && !stored.bundle->unloaded()) return stored.bundle->LoadAsset(asset);
    // With no open bundle just the main asset taken from it is at hand, so it answers only to its
    // own name.
    return stored.asset && stored.asset->name() == asset ? stored.asset : nullptr;
}

// Replaces an object already stored for the bundle, unlike ParseAb, and adds no use.
void ResourceManager::MualAddAsset(const std::string& path, LoadedObject object, int type) {
    haveLoadDic[InfoOf(path, type, false)->bundlePath] = std::move(object);
}

// Forgets the object and the record but unloads nothing; use counts and dependents stay as they
// are.
void ResourceManager::RemoveAsset(const std::string& path) {
    auto record = ResourceInfos.find(path);
    if (record == ResourceInfos.end()) return;
    haveLoadDic.erase(record->second->bundlePath);
    ResourceInfos.erase(record);
}

// Takes off one use and releases at zero: with two uses the first call returns at 1 and the second
// releases. A bundle without a count, such as one loaded purely as a dependency, goes on to the
// release at once.
void ResourceManager::UnloadAsset(const std::string& path) {
    auto record = ResourceInfos.find(path);
    if (record == ResourceInfos.end() || !haveLoadDic.contains(record->second->bundlePath)) return;
    const std::string bundlePath = record->second->bundlePath;
    if (auto uses = resUseNum.find(bundlePath); uses != resUseNum.end()) {
        if (--uses->second > 0) return;
        // Keeps surplus calls from pushing the count below zero, where later loads would be
        // undercounted.
        uses->second = std::max(uses->second, 0);
    }
    for (const std::string& dependency : DependenciesOf(bundlePath)) {
        if (ResourceInfos.contains(dependency)) ReleaseFor(dependency, bundlePath);
    }
    // Here the bundle is its own owner, so the dependents list normally loses nothing and the
    // bundle stays while another one lists it.
    ReleaseFor(bundlePath, bundlePath);
}

void ResourceManager::ReleaseFor(const std::string& bundlePath, const std::string& owner) {
    auto loaded = haveLoadDic.find(bundlePath);
    // The word is matched anywhere in the path, so a folder or file name containing "shader" is
    // enough to keep a bundle loaded.
    if (loaded == haveLoadDic.end() || bundlePath.find(NEVER_RELEASED) != std::string::npos) return;
    if (auto dependents = depenceDic.find(bundlePath); dependents != depenceDic.end()) {
        // With dependents a and b, releasing for a leaves b and the bundle stays; releasing for b
        // empties the list and it is unloaded.
        std::erase(dependents->second, owner);
        if (!dependents->second.empty()) return;
    }
    if (loaded->second.bundle) loaded->second.bundle->Unload(true);
    haveLoadDic.erase(loaded);
}

// Unloads at once, whatever the use count, the dependents or the shader exemption say, and leaves
// the bundle's own dependencies loaded. The caller must know that nothing still uses its assets.
void ResourceManager::UnloadAsset1(const std::string& path) {
    auto record = ResourceInfos.find(path);
    if (record == ResourceInfos.end()) return;
    auto loaded = haveLoadDic.find(record->second->bundlePath);
    if (loaded == haveLoadDic.end()) return;
    if (auto dependents = depenceDic.find(loaded->first); dependents != depenceDic.end() && dependents->second.size() == 1) {
        dependents->second.clear();
    }
    if (loaded->second.bundle) loaded->second.bundle->Unload(true);
    haveLoadDic.erase(loaded);
}

void ResourceManager::CommonFirstLoad() {
    Log::Debug("CommonFirstLoad");
    Handle<ResourceManager> self(this);
    // The font template and the gray shader the UI needs before any screen shows.
    std::vector<std::string> paths = {std::string(CommonUtil::FontPrefabPath), std::string(GrayUtil::GrayShaderPath)};
    // Runs once, when both paths have answered. A failed load counts as an answer, so loadCommon
    // becomes true in that case too.
    LoadMultAssets(paths, LoadAssetFinish([self](const LoadedObject&, const auto&) {
                       ResourceManager* manager = self.get();
                       if (!manager) return;
                       FirstUtil::AddStepLog("116,CommonFirstLoad");
                       manager->loadCommon = true;
                       manager->CheckInitComlete();
                   }),
                   1, false);
}

// Collects the distinct bundles behind the paths and returns how many there are, without starting
// a load. Two paths in separate bundles that share one dependency give 3.
int ResourceManager::InitProgressPaths(const std::vector<std::string>& paths, int type) {
    _allPropgressPaths.clear();
    for (const std::string& path : paths) {
        InfoPtr info = InfoOf(path, type, false);
        AddOnce(_allPropgressPaths, info->bundlePath);
        for (const std::string& dependency : DependenciesOf(info->bundlePath)) {
            AddOnce(_allPropgressPaths, InfoOf(dependency, 1, true)->bundlePath);
        }
    }
    return static_cast<int>(_allPropgressPaths.size());
}

// Counts what is loaded at this moment, so a failed bundle holds the figure below the total and an
// unload lowers it.
int ResourceManager::GetCurrProgress() const {
    return static_cast<int>(std::count_if(_allPropgressPaths.begin(), _allPropgressPaths.end(),
                                          [this](const std::string& path) { return haveLoadDic.contains(path); }));
}

std::vector<std::string> ResourceManager::DependenciesOf(const std::string& bundlePath) const {
    // Until the manifest is loaded no bundle has known dependencies, so one requested that early
    // is loaded alone.
    if (!abDepenceInfos) return {};
    return abDepenceInfos->GetAllDependencies(bundlePath);
}

// Builds a text picture of the loader: the oldest waiting request, the counts, then the loaded,
// loading and queued keys. Those come from hash tables in no particular order; the final list is
// in queue order.
std::string ResourceManager::TestScene98() const {
    const std::string rule = "\n==========\n";
    auto keys = [](const auto& table) {
        std::string list;
        for (const auto& [key, value] : table) list += key + "\n";
        return list;
    };
    std::string waiting;
    for (const std::string& path : LoadWaitingList) waiting += path + "\n";
    std::string first;
    if (!LoadWaitingList.empty()) {
        if (auto record = ResourceInfos.find(LoadWaitingList.front()); record != ResourceInfos.end()) {
            const LoadResourceInfo& info = *record->second;
            first = FormatText("first waiting: {0} bundle:{1} load:{2} loaded:{3} loading:{4}", info.orialPath,
                               info.bundlePath, info.loadPath, haveLoadDic.contains(info.bundlePath),
                               loadingDic.contains(info.bundlePath));
        }
    }
    return first + rule + FormatText("currentLoadNum:{0} LoadWaitingList:{1}", currentLoadNum, LoadWaitingList.size()) +
           rule + keys(haveLoadDic) + rule + keys(loadingDic) + rule + keys(LoadWaitingDic) + rule + waiting;
}

}  // namespace moon
