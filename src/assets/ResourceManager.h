#pragma once
// The asset manager: one per process, made on first use. It holds the three indexes of
// where every bundle lives (packed in the application, downloaded into the out dir, or
// only on the server, each bundle path mapped to its checksum), resolves requested
// paths into load records, and forms content-server addresses with the host switching
// it shares with the launcher. The indexes are shared by the class; load records and
// the start-up state belong to the instance.
//
// The loader: a requested path loads its bundle's dependencies (from the manifest)
// first, then the bundle; at most MaxLoadWwwNum loads run at once and the rest wait in
// arrival order; a request for a bundle already loading joins that load; a bundle only
// on the server is downloaded, checked against its CRC-32 and written to the out dir,
// with four attempts, the last on the backup host. Every caller's callback runs exactly
// once, with nothing when the load failed. Uses are counted, and unloading releases
// dependencies nothing else needs; shader bundles stay. Main thread only; callbacks may
// call back into the loader.

#include <functional>
#include <optional>
#include <span>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assets/HttpObject.h"
#include "assets/LoadAssetFinish.h"
#include "assets/LoadResourceInfo.h"
#include "assets/XiaInfo.h"
#include "common/FirstResource.h"
#include "common/SingletonSpawningComponent.h"
#include "engine/Task.h"

namespace moon {

class ResourceManager final : public SingletonSpawningComponent<ResourceManager> {
public:
    using Index = std::unordered_map<std::string, std::string>;  // bundle path -> checksum text

    static constexpr std::string_view ABExtension = ".ab";
    static constexpr std::string_view AtlasPrefabName = "_atlas";
    static constexpr int MaxLoadWwwNum = 5;

    // Keys are bundle paths without the platform folder ("lua/lua_main.ab").
    static inline Index appFileDic;
    static inline Index sdFileDic;
    static inline Index serverFileDic;
    static inline std::unordered_map<std::string, int> fileSizeDic;

    // Merges the launcher's packed, downloaded and server lists (keys with the platform
    // folder; a null list counts as empty) into the indexes: a downloaded entry only where
    // it differs from the packed copy, a server entry only where it differs from both,
    // each server-only bundle queued for the background download. `callBack` is the
    // ready action, run once when the start-up has finished.
    void InitFileDic(const FileDic* appDic, const FileDic* sdDic, const FileDic* serDic,
                     std::function<void()> callBack);
    // The start-up tasks InitFileDic starts: the settings, the manifest and the first
    // common loads, and the two script bundles.
    void StartUp();

    // Whether lower-case `path` + ".ab" is packed or downloaded (the server is not asked).
    [[nodiscard]] static bool ContainAsset(std::string_view path);
    // A content-server address for `fileName` (which carries the platform folder): the
    // main or the backup root as the shared host switch says, filled with `version`
    // (the time token when empty); backup-flagged calls move the switch.
    [[nodiscard]] static std::string ChangeHttpPath(std::string_view fileName, std::string_view version,
                                                    bool isBakHost);
    // A plain file: "file:///" + its out-dir path when that exists (not local), else its
    // package location (local).
    [[nodiscard]] static std::string GetPath(std::string_view fileName, bool& isLocal);
    // Seconds a fetch of `path` may take: 10, plus one per 100 kilobytes of its listed size.
    [[nodiscard]] static int GetTimeOut(std::string_view path);
    // The length of the platform-folder prefix of every list key ("Android/": 8).
    [[nodiscard]] static int GetTargetNumber();

    // The load record of `path`, made on its first request.
    LoadResourceInfo& GetResourceInfo(std::string_view path, int type, bool isDependency = false);

    // ---- Loading -------------------------------------------------------------------------

    // Loads `path` (type 0: its bundle's main asset; otherwise the bundle) and its
    // dependencies; `callBack` (may be empty) receives the object and a requested path,
    // at once when the bundle is loaded already or the path is in no index.
    void LoadAsset(const std::string& path, LoadAssetFinish callBack, int type);
    // Loads every path; `backAction` receives (nothing, nothing) once all have finished,
    // and with `returnBackPer` also each (object, path) as it arrives. An empty list
    // never calls back.
    void LoadMultAssets(const std::vector<std::string>& paths, LoadAssetFinish backAction, int sourceType,
                        bool returnBackPer);
    // An already loaded resource of kind T (nullptr: any kind), without adding a use.
    [[nodiscard]] LoadedObject LoadExistsAsset(const std::string& path, bool showError,
                                               std::optional<AssetKind> kind = std::nullopt);
    // The asset named `asset` of the loaded bundle `bundlePath`: what a template's asset
    // reference names (the loader has opened a template's bundles before it). Nothing when
    // the bundle is not loaded or holds no such asset.
    [[nodiscard]] std::shared_ptr<const Asset> LoadedAssetOf(std::string_view bundlePath, std::string_view asset);
    // Registers an object loaded elsewhere as the loaded object of `path`'s bundle.
    void MualAddAsset(const std::string& path, LoadedObject object, int type);
    void AddResUseNum(const LoadResourceInfo& info, const LoadAssetFinish& callBack);
    void RemoveAsset(const std::string& path);
    void UnloadAsset(const std::string& path);
    void UnloadAsset1(const std::string& path);
    // Drops every caller's callback of the pending requests (the Lua host is going).
    void ClearLuaCallBack() { AssetsLoadCallback.clear(); }
    void CommonFirstLoad();
    int InitProgressPaths(const std::vector<std::string>& paths, int type);
    [[nodiscard]] int GetCurrProgress() const;
    [[nodiscard]] unsigned OnlyKey() { return ++_onlyKey; }
    [[nodiscard]] std::string TestScene98() const;

    // ---- Background download -------------------------------------------------------------

    // Downloads the server-only bundles (xiaList, the priority list first) in `num`
    // chains of one request each: every file checked by its CRC-32, written to the out
    // dir and moved to the downloaded index, four attempts at most (the last on the
    // backup host); the downloaded list is rewritten every 100 files and at the end,
    // and when everything is processed the new resource version is recorded.
    void StartXia(int num);
    // Stops it: the list is written, the work list emptied; files in flight are not written.
    void ManFinish();
    // Rewrites the downloaded list while the download runs, or when the loader or a bank
    // fetch has stored a download since it was last written (so the next start does
    // not fetch it again). Also at quit.
    void SaveFileList();
    // Writes "0" into the out dir's initPack.txt.
    void ResetInitPack();

    // ---- Files in the out dir -------------------------------------------------------------

    // Writes out dir + `path` (which must stay inside it), creating its folders; false,
    // with an exception line, a WriteFileError report and the disk-full alert, when not.
    bool WriteOutFile(const std::string& path, std::span<const std::uint8_t> buf);
    // Writes the text as ASCII ("?" for anything else) to out dir + `path`.
    void WriteOutText(const std::string& path, std::string_view text);
    // Rewrites the out dir's filelist.txt from the downloaded index.
    void WriteFileList();
    // A verified download of `path` is in the out dir: it moves from the server index to
    // the downloaded one, and the list takes it at its next save.
    void StoreDownloaded(const std::string& path, const std::string& crc);
    // ---- HTTP services (each callback is called exactly once) ---------------------------------

    // GET of `path`: the text (descrambled when the packed-file key is set) or nothing,
    // with no log or report.
    void GetStreamTxt(const std::string& path, HttpCallBack callBack);
    // GET of `path` as load type 1 text, 2 bytes, 3 picture or 4 bundle; a failure is
    // logged and reported ("{0} download error: {1}", DownNetResFail) after the callback.
    void LoadHttpAsset(const std::string& path, int loadType, HttpCallBack callBack);
    // The same with failures neither logged nor reported.
    void LoadHttpAssetNotLog(const std::string& path, int loadType, HttpCallBack callBack);
    // The same as a one-shot fetch; failures logged and reported before the callback.
    void LoadHttpAssetByWWW(const std::string& path, int loadType, HttpCallBack callBack);
    // A key file or server list: the text or nothing; a failure is reported as a main- or
    // backup-host failure of its kind (load type 2: a server list).
    void LoadKeyFile(const std::string& path, int loadType, bool isBakHost, HttpCallBack callBack);
    // A loadable location of the audio bank `path`, downloading it first when only the
    // server has it; nothing when that fails.
    void GetBankPath(const std::string& path, TextCallBack callBack);
    // POST of the form; the response text, or nothing (reported as DownNetResFail).
    void FormPost(const std::string& url, const std::vector<std::pair<std::string, std::string>>& form,
                  TextCallBack callBack);

    // The scripts' alert entry point (the Lua host installs it); type 1: the disk is full.
    static inline std::function<void(int type)> LuaAlert;

    // Bundle loads in progress, over all managers.
    static inline int currentLoadNum = 0;

    std::unordered_map<std::string, LoadedObject> haveLoadDic;
    std::unordered_map<std::string, LoadAssetFinish> loadingDic;
    std::unordered_map<std::string, LoadAssetFinish> LoadWaitingDic;
    std::vector<std::string> LoadWaitingList;
    std::unordered_map<unsigned, LoadAssetFinish> AssetsLoadCallback;
    std::unordered_map<std::string, std::vector<std::string>> depenceDic;
    std::unordered_map<std::string, int> resUseNum;
    std::unordered_map<std::string, int> loadWebFailDic;
    std::vector<std::string> _allPropgressPaths;
    std::vector<std::string> corePackList;
    std::vector<std::string> makePriorityList;
    bool IsReadFromAB = true;
    std::shared_ptr<const AssetBundleManifest> abDepenceInfos;

    // The start-up is done when both script bundles are parsed and the first common
    // loads have finished: the ready action runs then, once.
    void CheckInitComlete();

    // Every shared index back to empty and the load count to 0 (tests, tools that start
    // the manager twice).
    static void Reset();

    // Shared with the tasks loading them: RemoveAsset may forget a record mid-load.
    std::unordered_map<std::string, std::shared_ptr<LoadResourceInfo>> ResourceInfos;
    std::vector<std::string> xiaList;
    XiaInfo updateInfo;
    std::unordered_map<std::string, int> failDic;
    bool isStartBaoWai = false;
    // The downloaded index holds files the out dir's list does not name yet.
    bool fileListUnsaved = false;
    bool _haveShowDiskFull = false;
    std::function<void()> InitInfoBackAction;
    int loadLua = 0;
    bool loadCommon = false;
    // A script bundle could not be fetched, opened or verified: readiness never comes.
    bool luaFailed = false;

    // The script table was filled from a folder of loose files (the developers' mode):
    // the script bundles are not read, and count as parsed.
    static inline bool ScriptsFromFolder = false;

protected:
    // The templates the manager's bundles hold may name the asset holders.
    void Awake() override;
    // The downloaded list is saved when the application quits.
    void OnApplicationQuit() override;

private:
    using InfoPtr = std::shared_ptr<LoadResourceInfo>;

    InfoPtr InfoOf(const std::string& path, int type, bool isDependency);
    void DellDepenceAssent(const InfoPtr& info, LoadAssetFinish callBack);
    void AddPathToLoadingList(const InfoPtr& info, LoadAssetFinish callBack, bool isLoadWait);
    void LoadWaiting();
    void LoadFinishHandler(const InfoPtr& info, const LoadedObject& object);
    void LoadWebFail(const LoadResourceInfo& info);
    void LoadUpdateWaiting();
    [[nodiscard]] std::optional<std::string> GetPriorityItem();
    void LoadUpdateAsset(const std::string& path);
    Task DownloadUpdateAsset(std::string path);
    void LoadUpdateAssetEnd(const std::string& path, int type);
    void CheckActionComplete();
    void ShowDiskFull(std::string_view message);
    enum class Reporting { Logged, Silent, OneShot };
    Task FetchHttp(std::string path, int loadType, Reporting reporting, HttpCallBack callBack);
    Task FetchText(std::string path, HttpCallBack callBack);
    Task FetchBank(std::string path, std::string needCRC, TextCallBack callBack);
    Task FetchKeyFile(std::string path, int loadType, bool isBakHost, HttpCallBack callBack);
    Task PostForm(std::string url, std::string body, TextCallBack callBack);
    // Opens the bundle at `path` into `opened`: a file directly, a package address or a
    // scrambled packed bundle (`descramble`) read through a web request first, whose
    // error text lands in `fetchError` when the read fails.
    Task OpenAt(std::string path, bool descramble, AssetBundle::OpenResult& opened,
                std::optional<std::string>& fetchError);
    Task LoadAB(InfoPtr info);
    // The start-up: the game settings once more, the manifest, then the first common loads.
    Task InitResourceInfo();
    Task LoadManifest();
    // The two script bundles, fetched at the same time; each is parsed as it arrives.
    void InitLua();
    Task FetchLua(std::string address);
    void ParseLua(const Bytes* bytes, const std::string& path);
    Task LoadWebAB(InfoPtr info);
    LoadedObject ParseAb(const std::shared_ptr<AssetBundle>& bundle, const LoadResourceInfo& info);
    // Releases `bundlePath` on behalf of `owner` unless another loaded bundle needs it.
    void ReleaseFor(const std::string& bundlePath, const std::string& owner);
    [[nodiscard]] std::vector<std::string> DependenciesOf(const std::string& bundlePath) const;

    unsigned _onlyKey = 0;
};

}  // namespace moon
