#pragma once
// The asset manager: one per process, made on first use. It holds the three indexes of
// where every bundle lives (packed in the application, downloaded into the out dir, or
// only on the server, each bundle path mapped to its checksum), resolves requested
// paths into load records, and forms content-server addresses with the host switching
// it shares with the launcher. The indexes are shared by the class; load records and
// the start-up state belong to the instance. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assets/LoadResourceInfo.h"
#include "assets/XiaInfo.h"
#include "common/FirstResource.h"
#include "common/SingletonSpawningComponent.h"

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

    // The start-up is done when both script bundles are parsed and the first common
    // loads have finished: the ready action runs then, once.
    void CheckInitComlete();

    // Every shared index back to empty (tests, tools that start the manager twice).
    static void Reset();

    std::unordered_map<std::string, std::unique_ptr<LoadResourceInfo>> ResourceInfos;
    std::vector<std::string> xiaList;
    XiaInfo updateInfo;
    std::function<void()> InitInfoBackAction;
    int loadLua = 0;
    bool loadCommon = false;
};

}  // namespace moon
