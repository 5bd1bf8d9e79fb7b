/*
 * Connects the launcher's parts and decides frame by frame when it may hand over. Awake wires the
 * progress callbacks, the view and the download queue together and starts InitInfos, which leads
 * on to the later tasks. The version check and the queue both announce success by setting
 * _updateOk, and Update answers by starting LoadScenes once IsStopUpdate and isPlayVideo allow it.
 * Tasks are started through StartLauncherTask, because state() judges from their recorded ids
 * whether work is under way.
 */
#include "launcher/UpdateWork.h"

#include <algorithm>

#include "common/FirstUtil.h"
#include "common/Log.h"
#include "engine/CrashReporter.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "launcher/ActionHandlers.h"
#include "launcher/FirstLang.h"
#include "telemetry/FirstRecordMsg.h"
#include "telemetry/RecordMsg.h"
#include "telemetry/TelemetryConfig.h"

namespace moon {

namespace {

// Fingers that ask for the command buttons.
constexpr int COMMAND_TOUCH_FINGERS = 5;

}  // namespace

void UpdateWork::Awake() {
    Instance = this;
    Screen::sleepTimeout = Screen::NEVER_SLEEP;
    SceneObject::DontDestroyOnLoad(sceneObject());
    sceneObject().AddComponent<AndroidActionHandler>();
    sceneObject().AddComponent<IosActionHandler>();
    FirstRecordMsg::Init();
    CrashReporter::Current().Start(TelemetryConfig::CrashReportAppId());
    // A control file reports a share that is added to the bar, while the queue's setProgress below
    // replaces the value: at 4, a share of 3 gives 7.
    controlFiles.onProgress = [this](int share) { SetProcessPercent(_processPercent + share); };
    // The queue has to exist before the tasks start, since DownloadUpdate calls download->Begin
    // without testing the optional.
    download.emplace(*this, UpdateDownloadView{
                                .setLoadInfo = [this](const std::string& text) { SetInfoTip(text); },
                                .setProgress = [this](int value) { SetProcessPercent(value); },
                                .showAlert =
                                    [this](float megabytes, std::function<void()> onConfirm,
                                           std::function<void()> onCancel) {
                                        // The view is looked up at each call, because the queue is
                                        // made here, long before InitUi fills load.
                                        if (LoadingView* view = load.get()) {
                                            view->ShowAlert(megabytes, std::move(onConfirm), std::move(onCancel));
                                        }
                                    },
                                .onComplete = [this] { _updateOk = true; },
                                .isStopUpdate = [] { return IsStopUpdate; },
                            });
    StartLauncherTask(InitInfos());
}

void UpdateWork::OnDestroy() {
    // Clears only its own registration, so an instance that has since taken the place in Awake
    // keeps it.
    if (Instance.get() == this) Instance = nullptr;
}

void UpdateWork::InitKx() { StartLauncherTask(InitInfos()); }

void UpdateWork::LoadAgain() {
    // With the flag still set, WorkerFunction would show the command buttons again and end.
    _isCmd = false;
    StartLauncherTask(WorkerFunction());
}

void UpdateWork::SetProcessPercent(int value) {
    _processPercent = value;
    if (LoadingView* view = load.get()) view->SetLoadPerCent(static_cast<float>(value));
}

void UpdateWork::SetInfoTip(const std::string& tips) {
    if (LoadingView* view = load.get()) view->SetLoadInfo(tips);
}

void UpdateWork::Update() {
    // Both reporters run before the isFinish test, which is what keeps them sending after the
    // hand-over.
    FirstRecordMsg::Update();
    RecordMsg::Update();
    if (isFinish) return;
    if (isPlayVideo) {
        _playTime -= Time::deltaTime();
        if (_playTime <= 0) isPlayVideo = false;
    }
    if (_updateOk && !IsStopUpdate && !isPlayVideo) {
        // Clearing _updateOk and setting isFinish before the start makes sure that later frames
        // don't start LoadScenes a second time.
        _updateOk = false;
        isFinish = true;
        StartLauncherTask(LoadScenes());
    } else if (!_updateOk && download) {
        download->Update();
    }
    // Counts only until WorkerFunction clears _listnerInput; the flag is read at that function's
    // start.
    if (_listnerInput && Input::touchCount() >= COMMAND_TOUCH_FINGERS) _isCmd = true;
}

LauncherState UpdateWork::state() const {
    if (m_handedOver) return LauncherState::HandedOver;
    if (AnyTaskRunning()) return LauncherState::Working;
    // Between the end of the check and the next Update no task may be running, yet the hand-over
    // is still due. While IsStopUpdate holds it back, this test fails and the state can become
    // Stopped.
    if (_updateOk && !IsStopUpdate) return LauncherState::Working;
    if (download && !_updateOk) {
        const UpdateDownload& queue = *download;
        // Waiting files count only while the queue can go on, whereas files already loading count
        // even after a failure.
        bool waiting = !queue.waitingList.empty() && !queue.IsLoadFail && !IsStopUpdate;
        if (!queue.loadingDic.empty() || waiting) return LauncherState::Working;
    }
    return LauncherState::Stopped;
}

void UpdateWork::StartLauncherTask(Task task) {
    // Ids of ended tasks are dropped at each start, so restarts don't make the list grow.
    std::erase_if(m_tasks, [this](int id) { return !TaskRunning(id); });
    if (int id = StartTask(std::move(task)); id != 0) m_tasks.push_back(id);
}

bool UpdateWork::AnyTaskRunning() const {
    return std::any_of(m_tasks.begin(), m_tasks.end(), [this](int id) { return TaskRunning(id); });
}

}  // namespace moon
