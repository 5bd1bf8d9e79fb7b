#pragma once
// The loading view: the component on the loading view's root that finds the view's
// elements by path, fills them from FirstLang and the version settings, and offers the
// operations the launcher drives it with (status text, progress, versions), the size
// prompt before a large download, the command buttons and clear-and-repair.
// Main thread only.
//
// Elements are found once, when the component awakes; each is held by a Handle, so an
// element the template lacks (or that was destroyed) is simply absent and every
// operation skips it. A missing element that every template must have is logged.

#include <functional>
#include <string_view>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "launcher/ControlFiles.h"

namespace moon {

class LoadingView final : public Component {
public:
    Handle<Transform> cachedTransform;
    Handle<Text> Text_loadingcr;      // status text: every launcher tip
    Handle<Text> Text_loading1cr;     // second line (optional)
    Handle<Text> Text_packversioncr;  // PackVersion
    Handle<Text> Text_outversioncr;   // OutVersion, later the server version being installed
    Handle<Text> Text_clearcr;
    Handle<Text> text_clearjp;        // the clickable clear text of the "jp" region
    Handle<Slider> slider_updatecr;   // progress, 0-1
    Handle<RawImage> bgLoading;
    Handle<SceneObject> go_alertcr;   // size prompt (optional)
    Handle<Text> text_allsizecr;
    Handle<Button> btn_confirmcr;
    Handle<Button> btn_cancelcr;
    Handle<Button> btnClearcr;        // optional
    Handle<Button> btn_forceupdatecr;
    Handle<Button> btn_inrescr;
    Handle<Button> btn_logcr;
    bool _isClickClear = false;       // the clear confirmation is open (or its bundle is being read)
    Handle<SceneObject> alertUI;
    std::shared_ptr<const LauncherBundle> alertAb;

    // Restarts the version check; the launcher sets it to its LoadAgain. The command
    // buttons call it after choosing how the check runs.
    std::function<void()> onLoadAgain;

    // Status text and clear button shown as `b`; the version texts and the progress bar
    // only when `b` and not in no-update mode.
    void SetVisibleLoadInfo(bool b);
    // The progress bar shown when `b` and not in no-update mode.
    void SetSlider(bool b);
    // The progress bar back to 0; it and the second line shown unless in no-update mode.
    void ShowLoading();
    // `per` is a percentage.
    void SetLoadPerCent(float per);
    void SetLoadInfo(std::string_view text);
    void SetOutVersion(std::string_view version);
    // Shows the three command buttons.
    void SetCmdBtn();
    // Region "jp" on screens less tall than 1.9 times their width: the background
    // stretches across the view and is twice the view's width tall, so it is never cut.
    void SetLoadingBgSize();

    // Asks before a download of `sizeMB` megabytes (shown with one decimal). Without a
    // size prompt `onConfirm` runs at once; otherwise confirm hides the prompt and runs
    // `onConfirm`, cancel runs `onCancel`, replacing what earlier prompts attached.
    void ShowAlert(double sizeMB, std::function<void()> onConfirm, std::function<void()> onCancel);

    // Command buttons: each turns the launcher log on and restarts the version check.
    void OnForceUpdate();  // from the main content host
    void OnResIn();        // from the alternate content host
    void OnLog();

    // Clear and repair: every click sends the step log; the first reads the launcher
    // bundle "firstui/firstalertbox" and opens the confirmation, whose confirm deletes
    // the out dir and ends the process. Without the bundle nothing opens (reported).
    void OnClear();
    void OnOk();
    void OnCancel();

protected:
    void Awake() override;

private:
    Task OpenClearConfirmation();
    void RestartCheck();
    void CloseAlert();

    ControlFiles m_alertFetch;
};

}  // namespace moon
