// The moonframe client: boots the start scene on a package and a data directory, runs
// the launcher at a target frame rate until it hands over to the main controller, then
// the game's scripts until they quit, and exits with a status that says how the run
// ended.

#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include <unistd.h>

#include "DefaultPackage.h"
#include "DemoCollector.h"
#include "LuaApiCommand.h"
#include "Options.h"
#include "ProgressBar.h"
#include "ScriptBinders.h"
#include "SettingsSummary.h"
#include "StartScene.h"
#include "assets/ResourceManager.h"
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
#include "lua/LuaEnv.h"
#include "luahost/MainControl.h"
#include "luahost/MainLua.h"
#include "luahost/ScriptFolder.h"
#include "luahost/ScriptFolderWatch.h"
#include "probe/LuaProbeManager.h"
#include "telemetry/AppPerMonitoring.h"
#include "telemetry/NewerEventMgr.h"

namespace {

using namespace moon;

constexpr int COMMAND_TOUCH_FINGERS = 5;
// How long the quit path waits for the reports still being posted: two posts' time-out.
constexpr std::chrono::milliseconds POSTS_WAIT{2 * AppPerMonitoring::DEFAULT_TIMEOUT};

struct RunEnd {
    app::ExitStatus status = app::OUT_OF_FRAMES;
    int frames = 0;
    int handOverFrame = 0;  // the frame the launcher handed over on; 0: it did not
};

// What ends a run from outside the frame loop.
struct RunSignals {
    bool quitRequested = false;  // Application::Quit
    int quitCode = 0;            // the first code other than 0 it was called with
    bool luaFailed = false;      // a Lua error under --strict
};

volatile std::sig_atomic_t g_stopSignal = 0;

// The first signal asks for the quit path and interrupts the Lua code that holds the
// main thread, if any; a second one, for a run the first could not free (a script that
// catches the interruption and loops on), ends the process at once.
void OnStopSignal(int signal) {
    if (g_stopSignal) {
        constexpr std::string_view LINE = "moonframe: a second stop signal, ending at once\n";
        static_cast<void>(::write(STDERR_FILENO, LINE.data(), LINE.size()));
        std::_Exit(app::EXIT_REQUESTED);
    }
    g_stopSignal = signal;
    LuaEnv::InterruptRunning();
}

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

// The run's end once the launcher has handed over: the scripts are running, or did
// not start.
std::optional<app::ExitStatus> GameEnd(const RunSignals& signals, const app::Options& options) {
    const MainLua* host = MainLua::Instance();
    // A script that destroys the host's object ends the game as a quit does: there is
    // no VM left to run frames for. Under --watch the next change starts a new one.
    if (!host && MainLua::HostDestroyed() && !options.watch) {
        return options.strict && signals.luaFailed ? app::SCRIPT_FAILED : app::SCRIPTS_QUIT;
    }
    if (!host) {
        // The asset manager is still starting (reading the script bundles), or could not.
        const ResourceManager* assets = ResourceManager::Exists() ? ResourceManager::Instance() : nullptr;
        if (!assets || assets->luaFailed) return app::SCRIPT_FAILED;
        return signals.quitRequested ? std::optional(app::EXIT_REQUESTED) : std::nullopt;
    }
    // Under --watch a failed entry script waits for the next change instead.
    if (!host->entryScriptRan() && !options.watch) return app::SCRIPT_FAILED;
    // A script may quit with a code (os.exit(7)): anything but 0 says it failed.
    if (signals.quitRequested) return signals.quitCode == 0 ? app::SCRIPTS_QUIT : app::SCRIPT_FAILED;
    if (options.strict && signals.luaFailed) return app::SCRIPT_FAILED;
    return std::nullopt;
}

// Runs frames at `fps` (0: back to back), each stepped with the real time since the
// previous one: the launcher until it hands over or stops, then the scripts until they
// quit or fail, until the process is asked to stop or `maxFrames` (0: no limit) have
// run.
RunEnd RunFrames(Engine& engine, const app::Options& options, const RunSignals& signals, app::ProgressBar& bar) {
    auto& clock = Clock::Current();
    double previous = clock.MonotonicSeconds();
    auto next = std::chrono::steady_clock::now();
    RunEnd end;
    for (; options.frames == 0 || end.frames < options.frames; ++end.frames) {
        int frame = end.frames + 1;
        if (g_stopSignal) {
            // It came while the previous frame's time ran out: no further frame.
            end.status = app::EXIT_REQUESTED;
            return end;
        }
        Input::SetTouchCount(options.touch5 && end.frames == 0 ? COMMAND_TOUCH_FINGERS : 0);
        if (int gameFrame = end.handOverFrame ? frame - end.handOverFrame : 0;
            options.pauseAt > 0 && (gameFrame == options.pauseAt || gameFrame == options.pauseAt + 1)) {
            engine.Pause(gameFrame == options.pauseAt);
        }
        double now = clock.MonotonicSeconds();
        engine.Step(now - previous);
        previous = now;
        auto finish = [&](app::ExitStatus status) {
            end.status = status;
            end.frames = frame;
            return end;
        };
        // Before the scripts' own ends: the interruption a signal raises in them is no
        // failure of theirs.
        if (g_stopSignal) return finish(app::EXIT_REQUESTED);
        if (!end.handOverFrame) {
            UpdateWork* work = UpdateWork::Instance.get();
            if (work) bar.Show(work->ProcessPercent(), ViewLine(*work));
            LauncherState state = work ? work->state() : LauncherState::Stopped;
            if (state == LauncherState::HandedOver) {
                end.handOverFrame = frame;
                bar.Finish();
                std::printf("moonframe: handed over to the main controller after %d frames\n", frame);
                std::fflush(stdout);
            } else if (signals.quitRequested) {
                return finish(app::EXIT_REQUESTED);
            } else if (state == LauncherState::Stopped) {
                return finish(app::STOPPED);
            }
        }
        if (end.handOverFrame) {
            if (auto status = GameEnd(signals, options)) return finish(*status);
        }
        if (options.fps > 0) {
            next += std::chrono::microseconds(1'000'000 / options.fps);
            std::this_thread::sleep_until(next);
        }
    }
    return end;
}

const char* Describe(app::ExitStatus status) {
    switch (status) {
    case app::SCRIPTS_QUIT: return "the scripts quit";
    case app::STOPPED: return "stopped";
    case app::EXIT_REQUESTED: return "exited by request";
    case app::SCRIPT_FAILED: return "the scripts failed";
    default: return "ran out of frames";
    }
}

}  // namespace

int main(int argc, char** argv) {
    auto options = app::ParseOptions(argc, argv);
    if (!options) return options.error();
    app::AddScriptBinders();
    if (!options->luaApi.empty()) return app::WriteLuaApi(options->luaApi) ? app::SCRIPTS_QUIT : app::CANNOT_START;
    auto locations = app::ResolveRunLocations(*options);
    if (!locations) {
        std::fprintf(stderr, "moonframe: %s\n", locations.error().c_str());
        return app::CANNOT_START;
    }
    const auto& [package, data, defaultPackage] = *locations;
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    if (ec) {
        std::fprintf(stderr, "moonframe: cannot create %s: %s\n", data.c_str(), ec.message().c_str());
        return app::CANNOT_START;
    }
    Paths::SetPersistentDataPath(data.string());
    Paths::SetApplicationDataPath(package.string());
    if (auto loaded = defaultPackage ? std::expected<void, std::string>() : BuildConfig::LoadOverrideBeside(package);
        !loaded) {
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

    if (!options->scripts.empty()) {
        auto loaded = LoadScriptFolder(options->scripts, MainLua::LuaDic);
        if (!loaded) {
            std::fprintf(stderr, "moonframe: %s\n", loaded.error().c_str());
            return app::CANNOT_START;
        }
        std::printf("moonframe: %d script(s) from %s\n", *loaded, options->scripts.c_str());
        ResourceManager::ScriptsFromFolder = true;
    }
    // Funnel events go out through the asset manager's form post.
    NewerEventMgr::Post = [](const std::string& url, const NewerEventMgr::Form& form) {
        if (ResourceManager* assets = ResourceManager::Instance()) assets->FormPost(url, form, nullptr);
    };
    // The Lua host hands the remote monitor its object and VM; with --monitor the client
    // starts the monitor as soon as the scripts run, as a game's own scripts would.
    MainLua::HandOverToMonitor = [monitor = options->monitor](SceneObject& mountObject, LuaEnv* luaEnv) {
        LuaProbeManager::Init(mountObject, luaEnv);
        if (luaEnv && monitor) LuaProbeManager::StartWebServer();
    };

    RunSignals signals;
    Application::SetQuitHandler([&](int code) {
        signals.quitRequested = true;
        if (signals.quitCode == 0) signals.quitCode = code;
    });
    LuaEnv::SetErrorListener([&](const LuaError&) { signals.luaFailed = true; });
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    Engine engine;
    app::BuildStartScene();
    if (options->watch) {
        if (auto watching = ScriptFolderWatch::Attach(*SceneObject::Find(app::MAIN_CONTROLLER), options->scripts);
            !watching) {
            std::fprintf(stderr, "moonframe: %s\n", watching.error().c_str());
            return app::CANNOT_START;
        }
    }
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
    RunEnd end = RunFrames(engine, *options, signals, bar);
    // A signal that came while no Lua code ran must not cut the quit path's calls short.
    LuaEnv::ClearInterrupt();
    bar.Finish();
    if (g_stopSignal) std::printf("moonframe: stopping on signal %d\n", static_cast<int>(g_stopSignal));
    std::printf("moonframe: %s after %d frames\n", Describe(end.status), end.frames);
    if (const MainLua* host = MainLua::Instance(); host && host->luaEnv()) {
        const LuaEnv& vm = *host->luaEnv();
        std::printf("moonframe: the game ran %d frames; Lua VM %zu KiB (at most %zu KiB), %d Lua error(s)\n",
                    end.handOverFrame ? end.frames - end.handOverFrame : 0, vm.memoryBytes() / 1024,
                    vm.peakMemoryBytes() / 1024, vm.errorCount());
    }
    if (const UpdateWork* work = UpdateWork::Instance.get(); work && end.status == app::STOPPED) {
        std::printf("moonframe: the loading view shows: %s\n", ViewLine(*work).c_str());
    }
    std::fputs(app::DescribeSettings().c_str(), stdout);
    // The quit path: the scripts' DestroyGame at quit, then the host's destruction
    // (ondestroy, DestroyGame again, the VM disposed), before the reporters are drained
    // with frames the scripts no longer see.
    engine.Quit();
    if (MainLua* host = MainLua::Instance()) Object::DestroyImmediate(host);
    if (collector) std::printf("moonframe: collector received %d report(s)\n", collector->Finish(engine));
    LuaEnv::SetErrorListener(nullptr);
    if (!AppPerMonitoring::WaitForPosts(POSTS_WAIT)) {
        // A post that outlasts the wait (a name lookup that hangs) is left behind: the
        // process ends without the exit handlers its thread may still be using.
        std::printf("moonframe: reports still being posted after %lld ms are dropped\n",
                    static_cast<long long>(POSTS_WAIT.count()));
        std::fflush(nullptr);
        std::_Exit(end.status);
    }
    return end.status;
}
