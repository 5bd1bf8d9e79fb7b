// The moonframe client: boots the start scene on a package and a data directory and
// runs frames.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "DemoCollector.h"
#include "Options.h"
#include "PackedSettings.h"
#include "StartScene.h"
#include "common/BuildConfig.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Package.h"
#include "engine/Paths.h"

namespace {

// Runs `frames` frames at `fps` (0: back to back), each stepped with the real time
// since the previous one; stops early when the application asks to quit. Answers the
// frames run.
int RunFrames(moon::Engine& engine, int fps, int frames, const bool& quitRequested) {
    auto& clock = moon::Clock::Current();
    double previous = clock.MonotonicSeconds();
    auto next = std::chrono::steady_clock::now();
    int ran = 0;
    for (; ran < frames && !quitRequested; ++ran) {
        double now = clock.MonotonicSeconds();
        engine.Step(now - previous);
        previous = now;
        if (fps > 0) {
            next += std::chrono::microseconds(1'000'000 / fps);
            std::this_thread::sleep_until(next);
        }
    }
    return ran;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace moon;
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(app::Usage().c_str(), stdout);
        return 0;
    }
    auto options = app::ParseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "moonframe: %s\n%s", options.error().c_str(), app::Usage().c_str());
        return 2;
    }
    std::error_code ec;
    auto package = std::filesystem::absolute(options->package, ec).lexically_normal();
    auto data = std::filesystem::absolute(options->data, ec).lexically_normal();
    std::filesystem::create_directories(data, ec);
    if (ec) {
        std::fprintf(stderr, "moonframe: cannot create %s: %s\n", data.c_str(), ec.message().c_str());
        return 1;
    }
    Paths::SetPersistentDataPath(data.string());
    Paths::SetApplicationDataPath(package.string());
    if (auto loaded = BuildConfig::LoadOverrideBeside(package); !loaded) {
        std::fprintf(stderr, "moonframe: %s\n", loaded.error().c_str());
        return 1;
    }
    auto opened = Package::Open(package);
    if (!opened) {
        std::fprintf(stderr, "moonframe: %s\n", opened.error().c_str());
        return 1;
    }

    bool quitRequested = false;
    int exitCode = 0;
    Application::SetQuitHandler([&](int code) {
        quitRequested = true;
        exitCode = code;
    });

    Engine engine;
    app::BuildStartScene();
    app::ReadPackedSettings(**opened);
    std::printf("moonframe: package %s\n%s", package.c_str(), app::DescribeSettings().c_str());
    std::fflush(stdout);
    std::unique_ptr<app::DemoCollector> collector;
    if (options->collector) {
        auto started = app::DemoCollector::Start(engine);
        if (!started) {
            std::fprintf(stderr, "moonframe: %s\n", started.error().c_str());
            return 1;
        }
        collector = std::move(*started);
    }

    int ran = RunFrames(engine, options->fps, options->frames, quitRequested);
    if (collector) std::printf("moonframe: collector received %d report(s)\n", collector->Finish(engine));
    engine.Quit();
    std::printf("moonframe: ran %d frames\n", ran);
    return exitCode;
}
