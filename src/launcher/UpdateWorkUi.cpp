// The launcher's visuals: its font and background, the loading view under
// "LoadingPart", and the package-update view that replaces the version check when the
// installed application is too old.

#include "common/FirstUtil.h"
#include "common/Log.h"
#include "engine/Application.h"
#include "launcher/FirstLang.h"
#include "launcher/LoadingViewTemplate.h"
#include "launcher/UpdateWork.h"
#include "launcher/ViewElements.h"

namespace moon {

namespace {

constexpr const char* LOADING_PART = "LoadingPart";

// `root` and everything under it drawn on `layer`.
void ChangeLayerAll(Transform& root, int layer) {
    root.sceneObject().VisitSubtree(SceneObject::Reach::All, [layer](SceneObject& object) {
        object.SetLayer(layer);
        return true;
    });
}

// The local values are reset after the parent is set, so the view sits at its parent's origin,
// unrotated and at scale 1. A null parent leaves it without one.
void Place(Transform& view, Transform* parent) {
    view.SetParent(parent, false);
    view.localPosition = {};
    view.localRotation = {};
    view.localScale = {1, 1, 1};
}

}  // namespace

// Fetches the font, background and view bundle one after the other, then builds the view, and only
// then starts the check or the demo, so that their texts and progress have a view to appear on.
Task UpdateWork::WorkerUI() {
    co_await controlFiles.LoadLauncherBundle("lib/ttffont/gamefont", FontAb);

    bool isLocal = true;
    std::string backgroundUrl = FirstUtil::GetPathNoTarget("Loading/bg_loading.png", isLocal);
    // A packed image is fetched as plain data when XorKey is above 0, and getWebTex makes the
    // texture from it. A downloaded image, or one with no key in use, goes through the texture
    // request.
    auto background = isLocal && FirstUtil::XorKey > 0 ? WebRequest::Get(backgroundUrl)
                                                       : WebRequest::GetTexture(backgroundUrl);
    background->Send();
    co_await *background;
    FirstUtil::BgLoading = ControlFiles::getWebTex(std::move(background), isLocal);

    co_await controlFiles.LoadLauncherBundle("firstui/loadingview", abLoadingPrefab);

    SceneObject::DontDestroyOnLoad(SceneObject::Create("EventSystem"));
    InitUi();
    // The view is made; its bundle is not needed any more.
    abLoadingPrefab.reset();
    StartLauncherTask(FirstUtil::IsDemo ? WorkDemo() : WorkerFunction());
}

void UpdateWork::InitUi() {
    // Without the bundle no view is built and load stays empty. The check still runs, as users of
    // load test it first.
    if (!abLoadingPrefab) return;
    SceneObject* loadingPart = SceneObject::Find(std::string("/") + LOADING_PART);
    SceneObject& view = BuildLoadingViewTemplate(nullptr);
    Place(view.transform(), loadingPart ? &loadingPart->transform() : nullptr);
    view.SetName("Load");
    ChangeLayerAll(view.transform(), sceneObject().layer());
    LoadingUI = &view;
    load = view.AddComponent<LoadingView>();
    // The callback holds a handle, not a bare pointer, so a click after the launcher is gone does
    // nothing.
    if (LoadingView* made = load.get()) made->onLoadAgain = [self = Handle<UpdateWork>(this)] {
        if (UpdateWork* work = self.get()) work->LoadAgain();
    };
}

Task UpdateWork::ShowUpdateView() {
    std::shared_ptr<const LauncherBundle> bundle;
    co_await controlFiles.LoadLauncherBundle("firstui/updateview", bundle);
    // The bundle is only tested for presence: the view itself comes from the template, and without
    // the bundle the task ends with nothing shown.
    if (!bundle) co_return;
    SceneObject* parent = LoadingUI.get();
    SceneObject& view = BuildUpdateViewTemplate(nullptr);
    Place(view.transform(), parent ? &parent->transform() : nullptr);
    ChangeLayerAll(view.transform(), sceneObject().layer());
    Transform& root = view.transform();
    OnClick(FindElement<Button>(root, "btn_Updatecr"), [self = Handle<UpdateWork>(this)] {
        if (UpdateWork* work = self.get()) work->UpdateClick();
    });
    SetText(FindElement<Text>(root, "image_bg/Text"), FirstLang::FIRST_MSG_26);
    SetText(FindElement<Text>(root, "btn_Updatecr/Text"), FirstLang::FIRST_MSG_27);
    SetText(FindElement<Text>(root, "image_bg (1)/text_title"), FirstLang::FIRST_MSG_28);
    SetText(FindElement<Text>(root, "image_bg (1)/text_rule"), FirstLang::FIRST_MSG_29);
}

// ApkUrl is set by WorkerFunction before it starts ShowUpdateView, so the address is known by the
// time this button exists. The page is opened first because the application then exits.
void UpdateWork::UpdateClick() {
    Log::Debug("返回确认");
    Application::OpenURL(FirstUtil::ApkUrl);
    FirstUtil::ExitApp(false);
}

}  // namespace moon
