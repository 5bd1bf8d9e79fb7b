#pragma once
// The resource download of an update: the files a DownloadPlan names, at most five in
// flight, each verified against the base list's checksum, staged in the staging
// directory and, once all are there, copied into the out dir and recorded in the out
// file list. A file that fails is retried: first with its checksum as the token, then
// twice with the time token, then once more on the backup root; after its fourth
// failure all downloading stops and the failure's message stays on the view.
//
// The launcher component owns it and hands it a component to run its tasks on; the
// view is reached through the callbacks. Main thread only.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Task.h"
#include "engine/WebRequest.h"
#include "launcher/DownloadPlan.h"

namespace moon {

struct UpdateDownloadView {
    std::function<void(const std::string&)> setLoadInfo;  // the status line
    std::function<void(int)> setProgress;                  // 0..100
    // The size prompt; without it the download starts at once.
    std::function<void(float megabytes, std::function<void()> onConfirm, std::function<void()> onCancel)>
        showAlert;
    std::function<void()> onComplete;    // every file is in the out dir (the launcher sets _updateOk)
    std::function<bool()> isStopUpdate;  // the SDK holds downloads
};

class UpdateDownload {
public:
    static constexpr int LoadMaxNumWWW = 5;

    UpdateDownload(Component& owner, UpdateDownloadView view) : m_owner(&owner), m_view(std::move(view)) {}

    // Starts downloading `plan` under `loadRootPath` (the resource root), with the view's
    // progress at `currentProgress`. The base list and the downloaded list must be loaded.
    void Begin(std::string loadRootPath, DownloadPlan plan, int currentProgress, NetworkReachability network);

    // The size prompt's answers.
    void OnConfirm();
    void OnCancel();

    // The per-frame work: the watchdog that restarts a stalled queue and, every sixth
    // frame while files load, the progress.
    void Update();

    // State, named as the launcher's scripts and reports know it.
    std::string loadRootPath;
    std::vector<std::string> downList;
    int allDown = 0;
    int currIndex = 0;
    int allSize = 0;
    int currSize = 0;
    int startValue = 0;
    int leftValue = 0;
    int currLoadingNumWWW = 0;
    std::deque<std::string> waitingList;
    std::map<std::string, int> failDic;
    bool IsLoadFail = false;
    std::map<std::string, WebRequest*> loadingDic;
    int checkLoadingSign = 0;
    int checkProcSign = 0;

private:
    void LoadMultiAsset(std::vector<std::string> paths);
    void LoadAsset(const std::string& path);
    void LoadWaiting();
    Task LoadAssetReal(std::string path);
    void HandlerLoadEnd(const std::string& path, int type);
    void LoadComplete();
    void WriteFileList();
    void RecordFailMsg(const std::string& errorMsg);
    void SetLoadInfo(const std::string& text) const;
    void SetProgress(int value) const;

    Handle<Component> m_owner;
    UpdateDownloadView m_view;
};

}  // namespace moon
