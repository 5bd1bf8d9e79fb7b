/*
 * Drives the loading screen: Awake finds the widgets, wires the buttons and applies the language
 * and platform variants, and the setters then change progress and texts. Widgets are kept as
 * handles and looked up at each use, so an absent one is skipped. Two dialogs hang off the view:
 * the size prompt, part of the view itself and answered through callbacks, and the clear
 * confirmation, built on demand by a task. The command buttons change launcher settings and then
 * hand control back through onLoadAgain.
 */
#include "launcher/LoadingView.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "common/FirstUtil.h"
#include "common/Log.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "launcher/ContentHosts.h"
#include "launcher/FirstLang.h"
#include "launcher/LoadingViewTemplate.h"
#include "launcher/ViewElements.h"

namespace moon {

namespace {

constexpr std::string_view PCQQ_SECOND_LINE =
    "若加载失败无法进入游戏，可尝试使用<color=#2DC1FF>【修复客户端】</color>功能";
constexpr Vector2 PCQQ_CLEAR_BUTTON_POSITION{-30, 45};
// Screens at least this much taller than wide (height ÷ width) keep the template's background.
constexpr float JP_TALL_SCREEN_RATIO = 1.9f;

// An empty handle is ignored, which lets callers pass optional widgets without a check.
template <class C>
void Show(const Handle<C>& element, bool shown) {
    if (C* component = element.get()) component->sceneObject().SetActive(shown);
}

// A listener that calls `method` while the view lives: a button may outlive a view
// removed on its own.
std::function<void()> Bind(LoadingView& view, void (LoadingView::*method)()) {
    return [self = Handle<LoadingView>(&view), method] {
        if (LoadingView* live = self.get()) (live->*method)();
    };
}

// Null when the element's transform is not a RectTransform; callers test for it.
RectTransform* RectOf(Component& element) { return dynamic_cast<RectTransform*>(&element.transform()); }

// The buffer also covers OneDecimal's longest request: the tiniest double asks for 338 decimals,
// which makes 340 characters.
std::string Fixed(double value, int decimals) {
    std::array<char, 400> digits{};  // room for the largest double in fixed notation
    auto printed = std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, decimals);
    return std::string(digits.data(), printed.ptr);
}

// The size as "F1" prints it: the value taken to 15 significant digits first, then to one
// decimal with halves away from zero, so a size of 12.35 shows as the 12.4 it stands for
// rather than as the binary number just below it.
std::string OneDecimal(double value) {
    double magnitude = std::fabs(value);
    // The negated comparison also sends NaN this way, before it can reach log10 and the digit
    // arithmetic.
    if (!(magnitude < 1e15)) return Fixed(value, 1);  // nothing below the tenths survives 15 digits
    // Zero is set apart because log10(0) is minus infinity, which cannot be cast to int.
    int exponent = magnitude == 0 ? 0 : static_cast<int>(std::floor(std::log10(magnitude)));
    // 12.35 has exponent 1, so 13 decimals give 15 digits, "12.3500000000000"; units is 12 and
    // tenths 120 + 3 + 1 = 124, printed as "12.4". At least two decimals are kept because the
    // second one is read below to round.
    std::string digits = Fixed(magnitude, std::max(2, 14 - exponent));
    std::size_t point = digits.find('.');
    long long units = 0;
    std::from_chars(digits.data(), digits.data() + point, units);
    long long tenths = units * 10 + (digits[point + 1] - '0') + (digits[point + 2] >= '5' ? 1 : 0);
    // The sign is dropped when the result rounds to zero: -0.04 shows as "0.0", not "-0.0".
    return std::string(value < 0 && tenths != 0 ? "-" : "") + std::to_string(tenths / 10) + "." +
           static_cast<char>('0' + tenths % 10);
}

}  // namespace

void LoadingView::Awake() {
    Transform& root = transform();
    cachedTransform = &root;
    Text_loadingcr = FindElement<Text>(root, "GameObject/Text_loadingcr");
    Text_loading1cr = FindElement<Text>(root, "GameObject/Text_loading1cr", Need::Optional);
    Text_packversioncr = FindElement<Text>(root, "GameObject/Text_packversioncr");
    Text_outversioncr = FindElement<Text>(root, "GameObject/Text_outversioncr");
    Text_clearcr = FindElement<Text>(root, "GameObject/Text_clearcr");
    text_clearjp = FindElement<Text>(root, "Text_clearcr");
    slider_updatecr = FindElement<Slider>(root, "go_bottomcr/Slider_updatecr");
    bgLoading = FindElement<RawImage>(root, "go_bottomcr/RawI_topcr");
    // Without this node go_alertcr stays empty, and ShowAlert confirms at once instead of asking.
    if (Transform* alert = root.Find("go_alertcr")) {
        go_alertcr = &alert->sceneObject();
        text_allsizecr = FindElement<Text>(root, "go_alertcr/text_allsizecr");
        btn_confirmcr = FindElement<Button>(root, "go_alertcr/btn_confirmcr");
        btn_cancelcr = FindElement<Button>(root, "go_alertcr/btn_cancelcr");
    }
    btnClearcr = FindElement<Button>(root, "GameObject/btn_clearcr", Need::Optional);
    btn_forceupdatecr = FindElement<Button>(root, "GameObject/btn_forceupdatecr");
    btn_inrescr = FindElement<Button>(root, "GameObject/btn_inrescr");
    btn_logcr = FindElement<Button>(root, "GameObject/btn_logcr");

    OnClick(btn_forceupdatecr, Bind(*this, &LoadingView::OnForceUpdate));
    OnClick(btn_inrescr, Bind(*this, &LoadingView::OnResIn));
    OnClick(btn_logcr, Bind(*this, &LoadingView::OnLog));

    if (FirstUtil::IsPCQQ) Show(FindElement<Text>(root, "text_lawcr", Need::Optional), true);

    SetText(Text_packversioncr, FirstUtil::PackVersion);
    SetText(Text_outversioncr, FirstUtil::OutVersion);
    Show(Text_clearcr, false);

    if (btnClearcr) {
        Show(btnClearcr, true);
        OnClick(btnClearcr, Bind(*this, &LoadingView::OnClear));
    }
    // This variant has its own clear text acting as the button, so the ordinary clear button shown
    // just above is hidden again.
    if (FirstUtil::DefaultLang == "jp") {
        Show(text_clearjp, true);
        SetText(text_clearjp, FirstLang::FIRST_MSG_32);
        if (text_clearjp) OnClick(text_clearjp->GetComponent<Button>(), Bind(*this, &LoadingView::OnClear));
        Show(btnClearcr, false);
    }
    // Must come after the clear button is shown above, or the button would reappear. The separate
    // clear text is not touched by this call and stays visible.
    if (!FirstUtil::mixCodePre.empty()) SetVisibleLoadInfo(false);
    if (RawImage* background = bgLoading.get(); background && FirstUtil::BgLoading) {
        background->texture = FirstUtil::BgLoading;
        Show(bgLoading, true);
    }
    SetLoadingBgSize();

    SetText(Text_loadingcr, FirstLang::FIRST_MSG_30);
    SetText(Text_loading1cr, FirstLang::FIRST_MSG_31);
    if (btnClearcr) SetText(btnClearcr->sceneObject().GetComponentInChildren<Text>(true), FirstLang::FIRST_MSG_32);

    // The second loading line is hidden by itself because SetVisibleLoadInfo does not cover it.
    if (FirstUtil::IsDemo) {
        SetVisibleLoadInfo(false);
        Show(Text_loading1cr, false);
    }
    // Runs after the general texts are set, since it replaces the second loading line written
    // there.
    if (FirstUtil::IsPCQQ) {
        SetText(Text_loading1cr, PCQQ_SECOND_LINE);
        if (btnClearcr) {
            if (RectTransform* rect = RectOf(*btnClearcr)) rect->anchoredPosition = PCQQ_CLEAR_BUTTON_POSITION;
        }
    }
}

// The loading text and clear button follow the flag alone; the version texts and the slider also
// need Kong() to be false.
void LoadingView::SetVisibleLoadInfo(bool b) {
    Show(Text_loadingcr, b);
    Show(btnClearcr, b);
    bool withProgress = b && !FirstUtil::Kong();
    Show(Text_packversioncr, withProgress);
    Show(Text_outversioncr, withProgress);
    Show(slider_updatecr, withProgress);
}

void LoadingView::SetSlider(bool b) { Show(slider_updatecr, b && !FirstUtil::Kong()); }

void LoadingView::ShowLoading() {
    if (Slider* slider = slider_updatecr.get()) slider->SetValue(0);
    Show(slider_updatecr, !FirstUtil::Kong());
    Show(Text_loading1cr, !FirstUtil::Kong());
}

// Takes a percentage and gives the slider a fraction: 45 becomes 0.45.
void LoadingView::SetLoadPerCent(float per) {
    if (Slider* slider = slider_updatecr.get()) slider->SetValue(per / 100);
}

void LoadingView::SetLoadInfo(std::string_view text) { SetText(Text_loadingcr, text); }

void LoadingView::SetOutVersion(std::string_view version) { SetText(Text_outversioncr, version); }

void LoadingView::SetCmdBtn() {
    Show(btn_forceupdatecr, true);
    Show(btn_inrescr, true);
    Show(btn_logcr, true);
}

void LoadingView::SetLoadingBgSize() {
    if (FirstUtil::DefaultLang != "jp") return;
    // The casts keep the fraction: 1920 × 1080 gives 1.78 and is resized, while 2340 × 1080 gives
    // 2.17 and is left alone.
    if (static_cast<float>(Screen::height()) / static_cast<float>(Screen::width()) >= JP_TALL_SCREEN_RATIO) return;
    RectTransform* background = bgLoading ? RectOf(*bgLoading) : nullptr;
    auto* root = dynamic_cast<RectTransform*>(cachedTransform.get());
    if (!background || !root) return;
    // The anchors span the parent's width at mid-height, so a width delta of 0 means the full
    // parent width and the second number is the height itself: a root sizeDelta.x of 1080 gives
    // 2160.
    background->anchorMin = {0, 0.5f};
    background->anchorMax = {1, 0.5f};
    background->sizeDelta = {0, 2 * root->sizeDelta.x};
}

void LoadingView::ShowAlert(double sizeMB, std::function<void()> onConfirm, std::function<void()> onCancel) {
    SceneObject* alert = go_alertcr.get();
    // With no prompt to show, the download counts as confirmed and onCancel is never called; a
    // caller must be ready for onConfirm to run before this returns.
    if (!alert) {
        if (onConfirm) onConfirm();
        return;
    }
    alert->SetActive(true);
    SetText(text_allsizecr, FirstLang::FIRST_MSG_24 + OneDecimal(sizeMB) + "MB");
    Handle<SceneObject> prompt(alert);
    if (Button* confirm = btn_confirmcr.get()) {
        // Listeners of an earlier prompt are removed first, or one click would also run its old
        // callbacks.
        confirm->onClick.RemoveAllListeners();
        confirm->onClick.AddListener([prompt, onConfirm = std::move(onConfirm)] {
            // Hidden before the callback runs, so a callback that opens the prompt again is not
            // undone. The cancel listener does not hide it; that is left to onCancel.
            if (SceneObject* shown = prompt.get()) shown->SetActive(false);
            if (onConfirm) onConfirm();
        });
    }
    if (Button* cancel = btn_cancelcr.get()) {
        cancel->onClick.RemoveAllListeners();
        cancel->onClick.AddListener([onCancel = std::move(onCancel)] {
            if (onCancel) onCancel();
        });
    }
    Transform& root = alert->transform();
    SetText(FindElement<Text>(root, "Text"), FirstLang::FIRST_MSG_33);
    SetText(FindElement<Text>(root, "Text1"), FirstLang::FIRST_MSG_34);
    SetText(FindElement<Text>(root, "Text2"), FirstLang::FIRST_MSG_15);
    SetText(FindElement<Text>(root, "btn_confirmcr/Text"), FirstLang::FIRST_MSG_27);
    SetText(FindElement<Text>(root, "btn_cancelcr/Text"), FirstLang::FIRST_MSG_17);
}

// The restart itself belongs to whoever set onLoadAgain; settings must be changed before this call
// so that the new check sees them.
void LoadingView::RestartCheck() {
    FirstUtil::IsShowLog = true;
    if (onLoadAgain) onLoadAgain();
}

void LoadingView::OnForceUpdate() {
    FirstUtil::UseIn = 0;
    RestartCheck();
}

void LoadingView::OnResIn() {
    FirstUtil::UseIn = 1;
    // Scrambled packages read the check list first and switch hosts after it; without
    // scrambling there is nothing to wait for.
    if (FirstUtil::XorKey == 0) {
        // Both values are set before RestartCheck, so the restarted check already uses the
        // switched address.
        FirstUtil::noCheck = 1;
        FirstUtil::UpdateUrl = ContentHosts::SetCmdUpdateUrl(FirstUtil::UpdateUrl);
    }
    RestartCheck();
}

void LoadingView::OnLog() { RestartCheck(); }

// The step log is sent on each click, even while a confirmation is open. The flag is set before
// the task starts because the bundle load may suspend, and a second click meanwhile would build a
// second dialog.
void LoadingView::OnClear() {
    FirstUtil::SendStepLogList();
    if (_isClickClear) return;
    _isClickClear = true;
    StartTask(OpenClearConfirmation());
}

Task LoadingView::OpenClearConfirmation() {
    co_await m_alertFetch.LoadLauncherBundle("firstui/firstalertbox", alertAb, false);
    if (!alertAb) {
        // Clearing the flag lets the player click again after a failed load; on success it stays
        // set until CloseAlert.
        _isClickClear = false;
        co_return;
    }
    SceneObject& box = BuildFirstAlertBoxTemplate(&transform());
    // Kept so that CloseAlert can find the box; alertAb is likewise held for as long as the dialog
    // is open.
    alertUI = &box;
    Transform& root = box.transform();
    OnClick(FindElement<Button>(root, "btn_rightcr"), Bind(*this, &LoadingView::OnOk));
    OnClick(FindElement<Button>(root, "btn_leftcr"), Bind(*this, &LoadingView::OnCancel));
    SetText(FindElement<Text>(root, "title/Text_titlecr"), FirstLang::FIRST_MSG_15);
    SetText(FindElement<Text>(root, "Text_msgcr"), FirstLang::FIRST_MSG_25);
    SetText(FindElement<Text>(root, "btn_rightcr/Text_okcr"), FirstLang::FIRST_MSG_18);
    SetText(FindElement<Text>(root, "btn_leftcr/text_cancelcr"), FirstLang::FIRST_MSG_17);
}

// The dialog and its bundle are let go before the release and exit begin.
void LoadingView::OnOk() {
    CloseAlert();
    FirstUtil::ReleaseAndExit(true);
}

void LoadingView::OnCancel() { CloseAlert(); }

void LoadingView::CloseAlert() {
    // The confirmation goes at the end of the frame: its own button is still running.
    if (SceneObject* box = alertUI.get()) Object::Destroy(box);
    // Destruction is deferred, so the handle is emptied now; a second call in the same frame then
    // finds nothing to destroy.
    alertUI = nullptr;
    alertAb.reset();
    _isClickClear = false;
}

}  // namespace moon
