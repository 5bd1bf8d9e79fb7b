#pragma once
// The launcher: the component the client starts with. It reads the settings packed
// with the application, prepares the download directory, shows the loading view, asks
// the content server which resource version is current, downloads what the device
// lacks and finally attaches the main controller to "MainController".
//
// Everything runs on the main thread as tasks of this component that wait on web
// requests; Update drives the download queue, the progress bar and the hand-over. One
// instance per process (`Instance`); it stays alive across scene loads, and after the
// hand-over it only lets the two reporters send.
//
// Fields carry the names the launcher's reports and the loading view know them by. The
// update address lives in FirstUtil::UpdateUrl from the start-up on, so the check list
// and the command buttons change the one address the version check reads.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "engine/Task.h"
#include "launcher/CheckList.h"
#include "launcher/ControlFiles.h"
#include "launcher/LoadingView.h"
#include "launcher/UpdateDownload.h"

namespace moon {

// Where the launcher's work stands, for a driver that runs it without a player.
enum class LauncherState {
    Working,     // tasks or downloads are under way
    HandedOver,  // the main controller is attached
    Stopped,     // nothing left that leads on: an error text, the command buttons or a
                 // question stays on the view until the player acts
};

class UpdateWork final : public Component {
public:
    static inline Handle<UpdateWork> Instance;

    // Attaches the main controller to the "MainController" object at the hand-over.
    // The Lua host installs it; without one the hand-over only logs.
    static inline std::function<void(SceneObject& mainController)> AttachMainControl;

    Handle<LoadingView> load;
    Handle<SceneObject> LoadingUI;
    // The launcher's own bundles, held as they were read until bundles are loaded.
    std::shared_ptr<const LauncherBundle> abLoadingPrefab;
    std::shared_ptr<const LauncherBundle> FontAb;

    bool _updateOk = false;
    bool isFinish = false;
    std::string _sdkName;
    std::string _serverSdkVersion;
    std::string localVersion, outLocalVersion, localGameDefine, localConst, outLocalGameDefine, loccalFileList,
        outloccalFileList;
    bool isInitPack = false;
    CheckListFields checkList;  // luaMainUrl, luaMainCrc, tempGrayUpdateUrl
    bool isKxInitFail = false;
    bool _listnerInput = true;
    bool _isCmd = false;
    std::string loadRootPath;
    bool isPlayVideo = false;
    double _playTime = -1;
    ControlFiles controlFiles;  // _wwwDown and _percentAdd
    std::optional<UpdateDownload> download;
    static inline bool IsStopUpdate = false;

    [[nodiscard]] int ProcessPercent() const { return _processPercent; }
    // Stores the progress and shows it on the loading view's slider.
    void SetProcessPercent(int value);
    // A line of text on the loading view, when there is one.
    void SetInfoTip(const std::string& tips);

    // Starts the start-up sequence (again, when it already ran).
    void InitKx();
    // Restarts the version check from its first state.
    void LoadAgain();
    // The SDK's update query; its answer may hold the hand-over or end the process.
    void CheckUpdate();

    [[nodiscard]] LauncherState state() const;

    [[nodiscard]] Task InitInfos();
    [[nodiscard]] Task WorkerUI();
    [[nodiscard]] Task WorkerFunction();
    [[nodiscard]] Task DownloadUpdate(std::string svrVer);
    [[nodiscard]] Task WorkDemo();
    [[nodiscard]] Task LoadScenes();
    [[nodiscard]] Task ShowUpdateView();
    void CheckKxSdkInit();

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    enum class FileSource { Packed, OutOrPacked };

    // The text of a launcher file (empty when it cannot be read; reported).
    Task ReadText(std::string name, FileSource source, std::string& text);
    Task ReadKeyFile();
    void InitUi();
    void UpdateClick();
    // No-update mode and the demo install the packed version as it stands.
    void InstallPackedVersion();
    void StartLauncherTask(Task task);
    void ApplyCheckList(const std::string& txt);
    [[nodiscard]] bool AnyTaskRunning() const;

    int _processPercent = 0;
    std::vector<int> m_tasks;
    bool m_handedOver = false;
};

}  // namespace moon
