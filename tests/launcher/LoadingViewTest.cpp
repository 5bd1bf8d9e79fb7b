/*
 * Checks the launcher's loading screen: what it shows for different builds and regions, its
 * progress bar, the size prompt, the command buttons and the confirmation for clearing downloads.
 * MakeView builds a template and adds the LoadingView component, which looks up its elements and
 * fills them from static settings, so a test sets FirstLang, FirstUtil and Screen before calling
 * it. The confirmation is read from a bundle over several frames, so tests click, step the engine
 * and then look for the box. The static state is reset around the tests.
 */
#include "launcher/LoadingView.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/LauncherTest.h"
#include "engine/Engine.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "launcher/FirstLang.h"
#include "launcher/LoadingViewTemplate.h"
#include "support/LauncherBundles.h"

namespace moon {
namespace {

class LoadingViewTest : public test::LauncherTest {
protected:
    void SetUp() override {
        // The base fixture is set up first and torn down last, so this class's resets run while it
        // is in place.
        test::LauncherTest::SetUp();
        FirstLang::Reset();
        Screen::Reset();
    }
    void TearDown() override {
        FirstLang::Reset();
        Screen::Reset();
        test::LauncherTest::TearDown();
    }

    // The loading view on a fresh template; `without` names elements the template lacks.
    LoadingView& MakeView(std::vector<std::string_view> without = {}) {
        SceneObject& root = BuildLoadingViewTemplate(nullptr);
        // Elements have to go before the component is added, since it looks them up on creation.
        // Destruction is immediate because no frame runs in between. A path in `without` must
        // exist in the template, as the found transform is dereferenced.
        for (auto path : without) Object::DestroyImmediate(&root.transform().Find(path)->sceneObject());
        LoadingView* view = root.AddComponent<LoadingView>();
        EXPECT_NE(view, nullptr);
        return *view;
    }

    // A null element counts as not shown. The check covers the element's own flag and not that of
    // its parents.
    static bool Shown(const Component* element) { return element && element->sceneObject().activeSelf(); }
    static std::string TextAt(const LoadingView& view, std::string_view path) {
        Transform* found = view.cachedTransform->Find(path);
        // The placeholder makes a missing element fail the comparison with its path in the
        // message, where a null access would end the run.
        return found && found->sceneObject().GetComponent<Text>() ? found->sceneObject().GetComponent<Text>()->text
                                                                   : "<missing " + std::string(path) + ">";
    }
    static Transform* Alert(const LoadingView& view) { return view.cachedTransform->Find("FirstAlertBox"); }

    // A package holding the confirmation's launcher bundle.
    void PackAlertBundle() {
        package.Write("assets/Android/firstui/firstalertbox.ab", test::LauncherBundleBytes());
        // The bundle is found under assets, then the platform name, so the platform set below must
        // match the "Android" directory written above.
        Paths::SetApplicationDataPath(package.path().string());
        FirstUtil::platform = "Android";
    }
    // Frames until the confirmation has read its bundle (or failed to).
    void StepWhileOpening(const LoadingView& view) {
        // A set alertUI means the box opened; a cleared _isClickClear means the attempt failed.
        // Waiting on both keeps the failing case from using up the 500 frames.
        for (int i = 0; i < 500 && view._isClickClear && !view.alertUI; ++i) {
            engine.Step(0.016);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    test::TempDir package;
    Engine engine;
};

TEST_F(LoadingViewTest, CreationFillsTheTextsFromFirstLangAndTheVersions) {
    FirstLang::InitLang("FIRST_MSG_30=正在加载\nFIRST_MSG_31=第二行\nFIRST_MSG_32=修复客户端\n");
    // Both versions are set before the view exists because it copies them into its labels on
    // creation.
    FirstUtil::PackVersion = "1.0.0";
    FirstUtil::OutVersion = "1.0.7";
    LoadingView& view = MakeView();

    EXPECT_EQ(view.Text_loadingcr->text, "正在加载");
    EXPECT_EQ(view.Text_loading1cr->text, "第二行");
    EXPECT_EQ(TextAt(view, "GameObject/btn_clearcr/Text"), "修复客户端");
    EXPECT_EQ(view.Text_packversioncr->text, "1.0.0");
    EXPECT_EQ(view.Text_outversioncr->text, "1.0.7");
    // The clear button and the Japanese clear text are alternatives; outside that region the
    // button is the one shown.
    EXPECT_FALSE(Shown(view.Text_clearcr.get()));
    EXPECT_TRUE(Shown(view.btnClearcr.get()));
    EXPECT_FALSE(Shown(view.text_clearjp.get()));
    EXPECT_FALSE(view.cachedTransform->Find("text_lawcr")->sceneObject().activeSelf());
    for (const Button* button : {view.btn_forceupdatecr.get(), view.btn_inrescr.get(), view.btn_logcr.get()}) {
        EXPECT_FALSE(Shown(button)) << button->name() << " waits for SetCmdBtn";
    }
    EXPECT_TRUE(Shown(view.slider_updatecr.get()));
    EXPECT_FALSE(HasLine(ConsoleKind::Error, "LoadingView")) << "the built template has every element";
}

TEST_F(LoadingViewTest, PcQqDemoAndMixedBuildsChangeWhatIsShown) {
    FirstLang::InitLang("FIRST_MSG_31=第二行\n");
    {
        // A setting is put back at the end of its block so that the next block sees one difference
        // at a time.
        FirstUtil::IsPCQQ = true;
        LoadingView& view = MakeView();
        EXPECT_TRUE(view.cachedTransform->Find("text_lawcr")->sceneObject().activeSelf());
        // The fixed hint replaces the text configured as FIRST_MSG_31.
        EXPECT_EQ(view.Text_loading1cr->text,
                  "若加载失败无法进入游戏，可尝试使用<color=#2DC1FF>【修复客户端】</color>功能");
        auto& clearRect = static_cast<RectTransform&>(view.btnClearcr->transform());
        EXPECT_EQ(clearRect.anchoredPosition.x, -30);
        EXPECT_EQ(clearRect.anchoredPosition.y, 45);
        FirstUtil::IsPCQQ = false;
    }
    {
        FirstUtil::IsDemo = true;
        LoadingView& view = MakeView();
        EXPECT_FALSE(Shown(view.Text_loadingcr.get()));
        EXPECT_FALSE(Shown(view.Text_loading1cr.get()));
        EXPECT_FALSE(Shown(view.Text_packversioncr.get()));
        EXPECT_FALSE(Shown(view.slider_updatecr.get()));
        FirstUtil::IsDemo = false;
    }
    {
        // A non-empty prefix is what marks a mixed build here.
        FirstUtil::mixCodePre = "mx_";
        LoadingView& view = MakeView();
        EXPECT_FALSE(Shown(view.Text_loadingcr.get()));
        EXPECT_FALSE(Shown(view.btnClearcr.get()));
        EXPECT_TRUE(Shown(view.Text_loading1cr.get())) << "the second line is not an information text";
    }
}

TEST_F(LoadingViewTest, JapaneseRegionClearsThroughItsTextAndStretchesTheBackground) {
    FirstLang::InitLang("FIRST_MSG_32=クリア\n");
    FirstUtil::DefaultLang = "jp";
    // The ratio is height over width: 1920 / 1080 is about 1.78, while 2160 / 1080 further down is
    // 2.0.
    Screen::SetResolution(1080, 1920);  // 1.78: below the tall-screen ratio
    int reported = 0;
    FirstUtil::SetStepLogReporter([&](const std::string&) { ++reported; });
    PackAlertBundle();
    LoadingView& view = MakeView();

    EXPECT_TRUE(Shown(view.text_clearjp.get()));
    EXPECT_EQ(view.text_clearjp->text, "クリア");
    EXPECT_FALSE(Shown(view.btnClearcr.get()));
    auto& background = static_cast<RectTransform&>(view.bgLoading->transform());
    // Anchors at 0 and 1 with no extra width stretch the background from side to side, and the
    // height is fixed at twice the default width.
    EXPECT_EQ(background.anchorMin.x, 0);
    EXPECT_EQ(background.anchorMin.y, 0.5f);
    EXPECT_EQ(background.anchorMax.x, 1);
    EXPECT_EQ(background.sizeDelta.x, 0);
    EXPECT_EQ(background.sizeDelta.y, 2 * static_cast<float>(Screen::DEFAULT_WIDTH));

    // The text carries a Button of its own, which goes the same way as the normal clear button: it
    // sends the step log and opens the confirmation.
    ASSERT_TRUE(view.text_clearjp->GetComponent<Button>()->Click());
    StepWhileOpening(view);
    EXPECT_EQ(reported, 1);
    EXPECT_NE(Alert(view), nullptr);

    Screen::SetResolution(1080, 2160);  // 2.0: the template's background stays
    LoadingView& tall = MakeView();
    EXPECT_EQ(static_cast<RectTransform&>(tall.bgLoading->transform()).anchorMax.x, 0.5f);
}

TEST_F(LoadingViewTest, NoUpdateModeKeepsVersionsAndProgressHidden) {
    LoadingView& view = MakeView();
    // Hiding first means that what is visible afterwards was switched on by the second call and is
    // not left over from creation.
    view.SetVisibleLoadInfo(false);
    FirstUtil::CheckCtr = "1";
    view.SetVisibleLoadInfo(true);
    EXPECT_TRUE(Shown(view.Text_loadingcr.get()));
    EXPECT_TRUE(Shown(view.btnClearcr.get()));
    EXPECT_FALSE(Shown(view.Text_packversioncr.get()));
    EXPECT_FALSE(Shown(view.Text_outversioncr.get()));
    EXPECT_FALSE(Shown(view.slider_updatecr.get()));
    // Even a direct request for the slider is refused while CheckCtr is "1".
    view.SetSlider(true);
    EXPECT_FALSE(Shown(view.slider_updatecr.get()));

    FirstUtil::CheckCtr = "";
    view.SetVisibleLoadInfo(true);
    EXPECT_TRUE(Shown(view.Text_packversioncr.get()));
    EXPECT_TRUE(Shown(view.Text_outversioncr.get()));
    EXPECT_TRUE(Shown(view.slider_updatecr.get()));
}

TEST_F(LoadingViewTest, ProgressAndStatusOperations) {
    LoadingView& view = MakeView();
    view.SetLoadPerCent(42);
    // Percent become a fraction from 0 to 1, so 42 gives 0.42. ShowLoading then starts the bar
    // again at 0.
    EXPECT_FLOAT_EQ(view.slider_updatecr->value(), 0.42f);
    view.ShowLoading();
    EXPECT_EQ(view.slider_updatecr->value(), 0);
    view.SetLoadInfo("下载中");
    view.SetOutVersion("2.0.1");
    EXPECT_EQ(view.Text_loadingcr->text, "下载中");
    EXPECT_EQ(view.Text_outversioncr->text, "2.0.1");

    FirstUtil::CheckCtr = "1";
    view.ShowLoading();
    EXPECT_FALSE(Shown(view.slider_updatecr.get()));
    EXPECT_FALSE(Shown(view.Text_loading1cr.get()));
}

TEST_F(LoadingViewTest, SizePromptShowsOneDecimalAndAnswersThroughItsButtons) {
    FirstLang::InitLang("FIRST_MSG_24=需要下载\nFIRST_MSG_33=说明一\nFIRST_MSG_34=说明二\nFIRST_MSG_15=提示\n"
                        "FIRST_MSG_27=确定\nFIRST_MSG_17=取消\n");
    LoadingView& view = MakeView();
    struct Case {
        double sizeMB;
        const char* shown;
    } cases[] = {{12.34, "12.3"}, {12.35, "12.4"}, {12.25, "12.3"}, {0.04, "0.0"},
                 {0.05, "0.1"},   {9.96, "10.0"},  {100, "100.0"},  {0, "0.0"}};
    for (const auto& c : cases) {
        view.ShowAlert(c.sizeMB, {}, {});
        EXPECT_EQ(view.text_allsizecr->text, std::string("需要下载") + c.shown + "MB") << c.sizeMB;
    }
    EXPECT_TRUE(view.go_alertcr->activeSelf());
    EXPECT_EQ(TextAt(view, "go_alertcr/Text"), "说明一");
    EXPECT_EQ(TextAt(view, "go_alertcr/Text1"), "说明二");
    EXPECT_EQ(TextAt(view, "go_alertcr/Text2"), "提示");
    EXPECT_EQ(TextAt(view, "go_alertcr/btn_confirmcr/Text"), "确定");
    EXPECT_EQ(TextAt(view, "go_alertcr/btn_cancelcr/Text"), "取消");

    int confirmed = 0, cancelled = 0, stale = 0;
    // Neither of these answers may run, because the next ShowAlert replaces both callbacks.
    view.ShowAlert(1, [&] { ++stale; }, [&] { ++stale; });
    view.ShowAlert(2, [&] { ++confirmed; }, [&] { ++cancelled; });
    view.btn_cancelcr->Click();
    EXPECT_EQ(cancelled, 1);
    // Confirm still answers after cancel was clicked, so one prompt is enough to test both
    // buttons.
    view.btn_confirmcr->Click();
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(stale, 0) << "an earlier prompt's answers are replaced";
    EXPECT_FALSE(view.go_alertcr->activeSelf());
}

TEST_F(LoadingViewTest, ViewWithoutSizePromptConfirmsAtOnce) {
    // The size prompt, the second line and the clear button are removed together, so the calls
    // below also have to cope with the missing line and button.
    LoadingView& view = MakeView({"go_alertcr", "GameObject/Text_loading1cr", "GameObject/btn_clearcr"});
    EXPECT_FALSE(HasLine(ConsoleKind::Error, "LoadingView")) << "these elements are optional";
    int confirmed = 0;
    // With no prompt to show, the confirm callback runs inside ShowAlert; otherwise the update
    // would wait for an answer nobody can give.
    view.ShowAlert(12.34, [&] { ++confirmed; }, {});
    EXPECT_EQ(confirmed, 1);
    view.ShowLoading();
    view.SetVisibleLoadInfo(true);
    EXPECT_TRUE(Shown(view.Text_loadingcr.get()));
}

TEST_F(LoadingViewTest, MissingRequiredElementIsLoggedAndSkipped) {
    LoadingView& view = MakeView({"go_bottomcr/Slider_updatecr"});
    EXPECT_TRUE(HasLine(ConsoleKind::Error, "go_bottomcr/Slider_updatecr"));
    // These two calls would touch the slider, so they have to pass over the null handle.
    view.SetLoadPerCent(50);
    view.ShowLoading();
    EXPECT_EQ(view.slider_updatecr.get(), nullptr);
}

TEST_F(LoadingViewTest, CommandButtonsChooseTheCheckAndLoadAgain) {
    dir.Write("build-config.json",
              R"({"contentHosts":{"alternateHost":{"hostLabel":["cdnres.","alt-cdnres."],"regionLabel":[".cn/",".hk/"]}}})");
    ASSERT_TRUE(BuildConfig::LoadOverrideBeside(dir.path() / "package"));
    struct Case {
        const char* name;
        // A pointer to member lets one loop click a different button of a new view in each case.
        Handle<Button> LoadingView::*button;
        int xorKey;
        int useIn;
        int noCheck;
        const char* updateUrl;
    } cases[] = {
        {"force update", &LoadingView::btn_forceupdatecr, 0, 0, 0, "http://cdnres.game.cn/x/"},
        {"res in, unscrambled", &LoadingView::btn_inrescr, 0, 1, 1, "http://alt-cdnres.game.hk/x/"},
        {"res in, scrambled", &LoadingView::btn_inrescr, 7, 1, 0, "http://cdnres.game.cn/x/"},
        {"log", &LoadingView::btn_logcr, 0, 5, 0, "http://cdnres.game.cn/x/"},
    };
    for (const auto& c : cases) {
        FirstUtil::IsShowLog = false;
        // The 5 differs from the values the buttons set, so the log case can show that UseIn was
        // left alone.
        FirstUtil::UseIn = 5;
        FirstUtil::noCheck = 0;
        FirstUtil::XorKey = c.xorKey;
        FirstUtil::UpdateUrl = "http://cdnres.game.cn/x/";
        LoadingView& view = MakeView();
        int loadAgain = 0;
        view.onLoadAgain = [&] { ++loadAgain; };
        // The command buttons stay hidden until this call.
        view.SetCmdBtn();
        ASSERT_TRUE((view.*c.button)->Click()) << c.name;
        EXPECT_TRUE(FirstUtil::IsShowLog) << c.name;
        EXPECT_EQ(FirstUtil::UseIn, c.useIn) << c.name;
        EXPECT_EQ(FirstUtil::noCheck, c.noCheck) << c.name;
        EXPECT_EQ(FirstUtil::UpdateUrl, c.updateUrl) << c.name;
        EXPECT_EQ(loadAgain, 1) << c.name;
    }
}

TEST_F(LoadingViewTest, ClearOpensOneConfirmationAndSendsTheStepLogEveryClick) {
    FirstLang::InitLang("FIRST_MSG_15=提示\nFIRST_MSG_25=将删除下载的资源\nFIRST_MSG_18=修复\nFIRST_MSG_17=取消\n");
    std::vector<std::string> reports;
    FirstUtil::SetStepLogReporter([&](const std::string& stepLog) { reports.push_back(stepLog); });
    FirstUtil::AddStepLog("111,InitFileDic");
    PackAlertBundle();
    LoadingView& view = MakeView();

    // The second click comes while the bundle is still being read.
    ASSERT_TRUE(view.btnClearcr->Click());
    ASSERT_TRUE(view.btnClearcr->Click());
    StepWhileOpening(view);
    // Both clicks sent the step log, although the second one opened nothing.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[1].find("111,InitFileDic"), std::string::npos);
    EXPECT_TRUE(view._isClickClear);
    int boxes = 0;
    // Find would return a single match, so the children are counted to rule out a second box.
    for (int i = 0; i < view.cachedTransform->childCount(); ++i) {
        boxes += view.cachedTransform->GetChild(i)->name() == "FirstAlertBox";
    }
    EXPECT_EQ(boxes, 1);
    Transform* box = Alert(view);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(view.alertUI.get(), &box->sceneObject());
    EXPECT_EQ(TextAt(view, "FirstAlertBox/title/Text_titlecr"), "提示");
    EXPECT_EQ(TextAt(view, "FirstAlertBox/Text_msgcr"), "将删除下载的资源");
    EXPECT_EQ(TextAt(view, "FirstAlertBox/btn_rightcr/Text_okcr"), "修复");
    EXPECT_EQ(TextAt(view, "FirstAlertBox/btn_leftcr/text_cancelcr"), "取消");

    ASSERT_TRUE(box->Find("btn_leftcr")->sceneObject().GetComponent<Button>()->Click());
    // The box is gone after the next frame, so one is stepped before looking.
    engine.Step(0.016);
    EXPECT_EQ(Alert(view), nullptr);
    // The flag blocks further openings while a box is loading or open; closing has to clear it or
    // the button would stop working.
    EXPECT_FALSE(view._isClickClear);
    ASSERT_TRUE(view.btnClearcr->Click());
    StepWhileOpening(view);
    EXPECT_NE(Alert(view), nullptr) << "a closed confirmation opens again";
    EXPECT_EQ(reports.size(), 3u);
}

TEST_F(LoadingViewTest, WithoutItsBundleTheConfirmationIsNotShown) {
    Paths::SetApplicationDataPath(package.path().string());
    // No bundle is written to the package, so reading it fails.
    FirstUtil::platform = "Android";
    LoadingView& view = MakeView();
    ASSERT_TRUE(view.btnClearcr->Click());
    StepWhileOpening(view);
    EXPECT_EQ(Alert(view), nullptr);
    EXPECT_FALSE(view._isClickClear) << "a later click may try again";
    EXPECT_TRUE(HasLine(ConsoleKind::Error, "WWW Download Error:"));
}

TEST_F(LoadingViewTest, ConfirmingTheClearDeletesTheOutDirAndQuits) {
    std::optional<int> quitCode;
    // The handler records the exit code, so the test process keeps running.
    Application::SetQuitHandler([&](int code) { quitCode = code; });
    // Gives the out directory some content, so that its removal can be seen.
    dir.Write("out/filelist.txt", "Android/a.ab\t1\t1\n");
    ASSERT_TRUE(std::filesystem::exists(FirstUtil::OutDir()));
    PackAlertBundle();
    LoadingView& view = MakeView();

    ASSERT_TRUE(view.btnClearcr->Click());
    StepWhileOpening(view);
    // Opening the box must not delete or quit; that waits for the right-hand button.
    EXPECT_FALSE(quitCode.has_value());
    ASSERT_TRUE(Alert(view)->Find("btn_rightcr")->sceneObject().GetComponent<Button>()->Click());
    EXPECT_EQ(quitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(FirstUtil::OutDir()));
    EXPECT_FALSE(view._isClickClear);
    engine.Step(0.016);
    EXPECT_EQ(Alert(view), nullptr);
}

}  // namespace
}  // namespace moon
