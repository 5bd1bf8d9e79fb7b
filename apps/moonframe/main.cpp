// The moonframe client: boots the start scene on a package and a data directory, runs
// the launcher at a target frame rate until it hands over to the main controller or
// stops, and exits with a status that says which.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "DemoCollector.h"
#include "Options.h"
#include "ProgressBar.h"
#include "SettingsSummary.h"
#include "StartScene.h"
#include "common/BuildConfig.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/NativeBridge.h"
#include "engine/Package.h"
#include "engine/Paths.h"
#include "engine/SceneObject.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "launcher/UpdateWork.h"
#include "luahost/MainControl.h"

namespace {

using namespace moon;

constexpr int COMMAND_TOUCH_FINGERS = 5;

struct RunEnd {
    app::ExitStatus status = app::OUT_OF_FRAMES;
    int frames = 0;
};

bool Shown(const Component* element) { return element && element->sceneObject().activeInHierarchy(); }

// What the loading view shows, as one line: the status text and, when the launcher
// waits for the player, what it waits for.
std::string ViewLine(const UpdateWork& work) {
    const LoadingView* view = work.load.get();
    if (!view) return {};
    std::string line = view->Text_loadingcr ? view->Text_loadingcr->text : std::string();
    if (Shown(view->btn_forceupdatecr.get())) line += " [command buttons: force update | res in | log]";
    if (view->go_alertcr && view->go_alertcr->activeInHierarchy() && view->text_allsizecr) {
        line += " [asks: " + view->text_allsizecr->text + "]";
    }
    return line;
}

// Runs frames at `fps` (0: back to back), each stepped with the real time since the
// previous one, until the launcher hands over or stops, the application asks to quit,
// or `maxFrames` (0: no limit) have run.
RunEnd RunLauncher(Engine& engine, const app::Options& options, const bool& quitRequested, app::ProgressBar& bar) {
    auto& clock = Clock::Current();
    double previous = clock.MonotonicSeconds();
    auto next = std::chrono::steady_clock::now();
    RunEnd end;
    for (; options.frames == 0 || end.frames < options.frames; ++end.frames) {
        Input::SetTouchCount(options.touch5 && end.frames == 0 ? COMMAND_TOUCH_FINGERS : 0);
        double now = clock.MonotonicSeconds();
        engine.Step(now - previous);
        previous = now;
        UpdateWork* work = UpdateWork::Instance.get();
        if (work) bar.Show(work->ProcessPercent(), ViewLine(*work));
        if (quitRequested) return {app::EXIT_REQUESTED, end.frames + 1};
        LauncherState state = work ? work->state() : LauncherState::Stopped;
        if (state == LauncherState::HandedOver) return {app::HANDED_OVER, end.frames + 1};
        if (state == LauncherState::Stopped) return {app::STOPPED, end.frames + 1};
        if (options.fps > 0) {
            next += std::chrono::microseconds(1'000'000 / options.fps);
            std::this_thread::sleep_until(next);
        }
    }
    return end;
}

const char* Describe(app::ExitStatus status) {
    switch (status) {
    case app::HANDED_OVER: return "handed over to the main controller";
    case app::STOPPED: return "stopped";
    case app::EXIT_REQUESTED: return "exited by request";
    default: return "ran out of frames";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(app::Usage().c_str(), stdout);
        return 0;
    }
    auto options = app::ParseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "moonframe: %s\n%s", options.error().c_str(), app::Usage().c_str());
        return app::USAGE;
    }
    std::error_code ec;
    auto package = std::filesystem::absolute(options->package, ec).lexically_normal();
    auto data = std::filesystem::absolute(options->data, ec).lexically_normal();
    std::filesystem::create_directories(data, ec);
    if (ec) {
        std::fprintf(stderr, "moonframe: cannot create %s: %s\n", data.c_str(), ec.message().c_str());
        return app::CANNOT_START;
    }
    Paths::SetPersistentDataPath(data.string());
    Paths::SetApplicationDataPath(package.string());
    if (auto loaded = BuildConfig::LoadOverrideBeside(package); !loaded) {
        std::fprintf(stderr, "moonframe: %s\n", loaded.error().c_str());
        return app::CANNOT_START;
    }
    if (auto opened = Package::Open(package); !opened) {
        std::fprintf(stderr, "moonframe: %s\n", opened.error().c_str());
        return app::CANNOT_START;
    }
    if (!options->sdkProfile.empty()) {
        NativeBridgeOptions bridgeOptions;
        bridgeOptions.simulatorProfile = options->sdkProfile.string();
        auto bridge = NativeBridge::Create(bridgeOptions);
        if (!bridge) {
            std::fprintf(stderr, "moonframe: %s\n", bridge.error().c_str());
            return app::CANNOT_START;
        }
        NativeBridge::Install(std::move(*bridge));
    }

    bool quitRequested = false;
    Application::SetQuitHandler([&](int) { quitRequested = true; });

    Engine engine;
    app::BuildStartScene();
    std::unique_ptr<app::DemoCollector> collector;
    if (options->collector) {
        auto started = app::DemoCollector::Start();
        if (!started) {
            std::fprintf(stderr, "moonframe: %s\n", started.error().c_str());
            return app::CANNOT_START;
        }
        collector = std::move(*started);
    }
    std::printf("moonframe: package %s\n", package.c_str());
    std::fflush(stdout);

    UpdateWork::AttachMainControl = [](SceneObject& mainController) { mainController.AddComponent<MainControl>(); };
    SceneObject::Find(app::LAUNCHER_OBJECT)->AddComponent<UpdateWork>();
    if (collector) collector->PointReporters();

    app::ProgressBar bar(stdout);
    RunEnd end = RunLauncher(engine, *options, quitRequested, bar);
    bar.Finish();
    std::printf("moonframe: %s after %d frames\n", Describe(end.status), end.frames);
    if (const UpdateWork* work = UpdateWork::Instance.get(); work && end.status == app::STOPPED) {
        std::printf("moonframe: the loading view shows: %s\n", ViewLine(*work).c_str());
    }
    std::fputs(app::DescribeSettings().c_str(), stdout);
    if (collector) std::printf("moonframe: collector received %d report(s)\n", collector->Finish(engine));
    engine.Quit();
    return end.status;
}
