// The client as a studio's CI runs it: the moonframe program on a package directory
// and a data directory, against the content server on 127.0.0.1, judged by its exit
// status and what it prints.

#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/FirstUtil.h"
#include "content-server/ContentServer.h"
#include "support/LauncherBundles.h"
#include "support/ChildProcess.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace moon {
namespace {

using ClientRun = test::CommandRun;
using test::RunCommand;

class MoonframeTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        Pack("version.txt", "version=1.0.0\n");
        Pack("filelist.txt", "");
        Pack("FirstLang.txt", "FIRST_MSG_4=no version\n");
        Pack("Android/firstui/loadingview.ab", test::LauncherBundleBytes());
        // update_url carries the address of the server started above, so this file can only be
        // written once Start has succeeded.
        Pack("gameDefine.txt", "SDKName=moon_test\nid=moon_test_android\nplatform=Android\nupdate_url=" +
                                   server.mainUrl() + "\n");
        // Each file and its list line come from the same pair, so the checksum in the list matches
        // the bytes served. The finished list also serves as the expected content of the installed
        // file list.
        for (auto [key, bytes] : {std::pair{"Android/lua/lua_main.ab", "scripts"}, {"Android/a.ab", "a"}}) {
            root.Write(std::string("1.0.1/") + key, bytes);
            list += std::string(key) + "\t" + FirstUtil::Crc32(std::string_view(bytes)) + "\t1\n";
        }
        root.Write("1.0.1/filelist.txt", list);
        root.Write("1.0.1/basefilelist.txt", list);
        root.Write("version.txt", "1.0.1");
        // The smallest game: it quits on its first frame.
        scripts.Write("LuaStart.lua", "function Update() moon.Application.Quit() end\n");
    }

    void Pack(const std::string& name, std::string_view text) const { package.Write("assets/" + name, text); }

    [[nodiscard]] ClientRun Moonframe(const std::string& arguments) const {
        return RunCommand(std::string(MOON_MOONFRAME_EXE) + " --package " + package.str() + " --data " + data.str() +
                          " --fps 0 --collector --scripts " + scripts.str() + " " + arguments);
    }

    // The directories are declared before the server because its initializer reads root.path();
    // members are destroyed in reverse, so the server also goes before the directory it serves.
    test::TempDir package, data, root, scripts;
    tools::ContentServer server{{.root = root.path()}};
    std::string list;
};

// Both runs share one data directory: the first installs the update, and the second must find it
// there.
TEST_F(MoonframeTest, UpdatesThenStartsUpToDate) {
    ClientRun first = Moonframe("");
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find("handed over to the main controller"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("the scripts quit"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("100%"), std::string::npos) << "the progress bar reaches the end";
    // The package's own file list is empty, so this content can only have come from the server.
    EXPECT_EQ(data.Read("out/Android/a.ab"), "a");
    EXPECT_EQ(data.Read("out/filelist.txt"), list);

    // Without this, the first run's own download of a.ab would fail the loop below.
    server.ClearLog();
    ClientRun second = Moonframe("");
    ASSERT_EQ(second.status, 0) << second.output;
    // Other requests are allowed on the second run; only fetching the installed file again is
    // ruled out.
    for (const auto& request : server.requests()) EXPECT_NE(request.path, "1.0.1/Android/a.ab");
}

TEST_F(MoonframeTest, TheExitStatusSaysHowTheRunEnded) {
    struct Case {
        const char* name;
        const char* arguments;
        const char* sdkProfile;  // written to a file and passed with --sdk-profile when set
        bool withoutServerVersion;
        int status;
        const char* says;
    } cases[] = {
        {"stopped with the view's message", "", nullptr, true, 3, "the loading view shows: no version"},
        {"five fingers show the command buttons", "--touch5", nullptr, false, 3, "command buttons"},
        {"the SDK ends the application", "",
         R"({"apis": {"setCallbackInitState": {"callbacks": [{"code": 1, "msg": "ok"}]},
                      "checkUpdate": {"callbacks": [{"code": 8, "msg": "cancelled forced update"}]}}})",
         false, 4, "exited by request"},
        {"out of frames", "--frames 1", nullptr, false, 5, "ran out of frames"},
        {"usage", "--fps fast", nullptr, false, 2, "--fps: needs a whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string arguments = c.arguments;
        if (c.sdkProfile) {
            data.Write("../sdk-profile.json", c.sdkProfile);
            arguments += " --sdk-profile " + (data.path().parent_path() / "sdk-profile.json").string();
        }
        if (c.withoutServerVersion) std::filesystem::remove(root.path() / "version.txt");
        ClientRun run = Moonframe(arguments);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        root.Write("version.txt", "1.0.1");
        std::filesystem::remove_all(data.path() / "out");
    }
}

// After the hand-over the run belongs to the scripts: how they end it, and how a failing
// game ends it.
TEST_F(MoonframeTest, TheScriptsDecideHowTheGameEnds) {
    struct Case {
        const char* name;
        const char* entryScript;  // nullptr: no LuaStart at all
        const char* arguments;
        int status;
        const char* says;
    } cases[] = {
        {"no entry script", nullptr, "", 6, "no script 'LuaStart' in the script table"},
        {"the entry script raises", "error('broken content')", "", 6, "broken content"},
        {"a module loads from its folder", "require('game.rules').Start()", "", 0, "the scripts quit"},
        {"an error in Update goes on",
         "local n = 0 function Update() n = n + 1 if n > 3 then moon.Application.Quit() return end "
         "error('tick failed') end",
         "", 0, "3 Lua error(s)"},
        {"--strict ends at the first error", "function Update() error('tick failed') end", "--strict", 6,
         "the scripts failed"},
        {"the scripts destroy the host at the frame's end",
         "function Update() moon.Object.Destroy(moon.SceneObject.Find('MainController')) end "
         "function DestroyGame() print('destroy game') end",
         "", 0, "destroy game"},
        {"the scripts destroy the host at once",
         "function Update() moon.Object.DestroyImmediate(moon.SceneObject.Find('MainController')) end", "", 0,
         "the scripts quit"},
        {"--strict: the scripts destroy the host and fail",
         "function Update() moon.Object.DestroyImmediate(moon.SceneObject.Find('MainController')) error('x') end",
         "--strict", 6, "the scripts failed"},
        {"os.exit()", "function Update() os.exit() end", "", 0, "the scripts quit"},
        {"os.exit(true)", "function Update() os.exit(true) end", "", 0, "the scripts quit"},
        {"os.exit(0)", "function Update() os.exit(0) end", "", 0, "the scripts quit"},
        {"os.exit with another code runs the quit path and fails",
         "function Update() os.exit(7, true) end function DestroyGame() print('destroy game') end", "", 6,
         "destroy game"},
        {"DestroyGame at quit and at destruction",
         "function Update() moon.Application.Quit() end function DestroyGame() print('destroy game') end", "", 0,
         "destroy game\ndestroy game"},
    };
    scripts.Write("game/rules.lua", "return {Start = function() function Update() moon.Application.Quit() end end}");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(scripts.path() / "LuaStart.lua");
        if (c.entryScript) scripts.Write("LuaStart.lua", c.entryScript);
        ClientRun run = Moonframe(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

// A script developer's folder alone: the built-in package, which names no update address,
// hands over at once, and the run keeps its data under the user's data directory.
TEST_F(MoonframeTest, AScriptFolderRunsAlone) {
    test::TempDir home, xdg;
    std::string folder = scripts.path().filename().string();
    struct Case {
        const char* name;
        std::string environment;
        std::string arguments;
        std::filesystem::path dataDirectory;
    } cases[] = {
        {"under XDG_DATA_HOME", "HOME=" + home.str() + " XDG_DATA_HOME=" + xdg.str(), "",
         xdg.path() / "moonframe" / ("scripts-" + folder)},
        {"under ~/.local/share without XDG_DATA_HOME", "HOME=" + home.str() + " XDG_DATA_HOME=", "",
         home.path() / ".local/share/moonframe" / ("scripts-" + folder)},
        {"a relative XDG_DATA_HOME is ignored", "HOME=" + home.str() + " XDG_DATA_HOME=relative", "",
         home.path() / ".local/share/moonframe" / ("scripts-" + folder)},
        {"--data still decides", "HOME=" + home.str(), " --data " + data.str(), data.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientRun run = RunCommand("env " + c.environment + " " + MOON_MOONFRAME_EXE + " --fps 0 --collector --scripts " +
                                   scripts.str() + c.arguments);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("handed over to the main controller"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("the scripts quit"), std::string::npos) << run.output;
        EXPECT_TRUE(std::filesystem::is_directory(c.dataDirectory / "out")) << c.dataDirectory << "\n" << run.output;
    }
    EXPECT_TRUE(server.requests().empty()) << "nothing asks a content server";
}

TEST_F(MoonframeTest, UsageErrors) {
    struct Case {
        const char* arguments;
        const char* says;
    } cases[] = {
        {"", "--scripts or --package is required"},
        {"--package x.zip", "--package needs --data"},
        {"--package x.zip --data d --watch", "--watch needs --scripts"},
    };
    for (const auto& c : cases) {
        ClientRun run = RunCommand(std::string(MOON_MOONFRAME_EXE) + " " + c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << "\n" << run.output;
    }
    ClientRun help = RunCommand(std::string(MOON_MOONFRAME_EXE) + " --help");
    EXPECT_EQ(help.status, 0);
    ASSERT_FALSE(help.output.empty());
    EXPECT_EQ(help.output.back(), '\n') << "the shell's prompt starts on a line of its own";
}

// Restart on save: each change of a script under the folder, in a directory made after
// the start too, ends the game as at quit and runs the entry script in a new VM; an entry
// script that does not load leaves the run waiting for the next change.
TEST_F(MoonframeTest, WatchRestartsTheGameWhenAScriptChanges) {
    // Written beside the folder and moved in, as editors save, so no half-written file is read.
    auto save = [this](const std::string& relative, std::string_view text) {
        data.Write("saving.lua", text);
        std::filesystem::create_directories((scripts.path() / relative).parent_path());
        std::filesystem::rename(data.path() / "saving.lua", scripts.path() / relative);
    };
    scripts.Write("LuaStart.lua", "function FirstInit() print('started 1') end\n"
                                  "function DestroyGame() print('ended 1') end\n");
    // The frame cap ends a run whose restarts never come (status 5) instead of leaving it running.
    test::ChildProcess client({MOON_MOONFRAME_EXE, "--package", package.str(), "--data", data.str(), "--collector",
                               "--fps", "100", "--frames", "6000", "--watch", "--scripts", scripts.str()});
    ASSERT_TRUE(client.WaitForOutput("started 1\n")) << client.output();

    save("LuaStart.lua", "function FirstInit( end");
    ASSERT_TRUE(client.WaitForOutput("ended 1\n")) << client.output();
    ASSERT_TRUE(client.WaitForOutput("error loading module 'LuaStart'")) << client.output();
    ASSERT_TRUE(client.WaitForOutput("waiting for the next change")) << client.output();

    save("later/mod.lua", "return {generation = 2}");
    save("LuaStart.lua", "local mod = require('later.mod')\n"
                         "function FirstInit() print('started ' .. mod.generation) end\n"
                         "function Update() if mod.generation == 3 then moon.Application.Quit() end end\n"
                         "function DestroyGame() print('ended ' .. mod.generation) end\n");
    ASSERT_TRUE(client.WaitForOutput("started 2\n")) << client.output();
    // Only the file in the directory made after the start changes.
    save("later/mod.lua", "return {generation = 3}");
    ASSERT_TRUE(client.WaitForOutput("ended 2\n")) << client.output();
    ASSERT_TRUE(client.WaitForOutput("started 3\n")) << client.output();
    EXPECT_EQ(client.Wait(), 0) << client.output();
    EXPECT_NE(client.output().find("the scripts quit"), std::string::npos) << client.output();
}

TEST_F(MoonframeTest, ASignalRunsTheQuitPath) {
    scripts.Write("LuaStart.lua", "function DestroyGame() print('destroy game') end\n"
                                  "function ondestroy() print('host destroyed') end\n");
    ClientRun run = RunCommand("timeout --preserve-status -s TERM 2 " + std::string(MOON_MOONFRAME_EXE) +
                               " --package " + package.str() + " --data " + data.str() + " --scripts " +
                               scripts.str());
    EXPECT_EQ(run.status, 4) << run.output;
    EXPECT_NE(run.output.find("stopping on signal 15"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("destroy game\nhost destroyed\ndestroy game"), std::string::npos) << run.output;
}

// A script that never returns holds the main thread: the first signal interrupts it and
// the quit path runs; when the script catches the interruption and loops on, a second
// signal ends the process at once.
TEST_F(MoonframeTest, ASignalInterruptsAScriptThatNeverReturns) {
    struct Case {
        const char* name;
        const char* loop;           // the body of Update, after it prints "stuck"
        const char* before2nd;      // the second signal goes once the output holds this; nullptr: none
        const char* says;
        bool quitPathRan;
    } cases[] = {
        {"a loop", "while true do end", nullptr, "interrupted", true},
        {"a loop of calls into C", "while true do math.floor(1.5) end", nullptr, "interrupted", true},
        {"a loop that catches the interruption",
         "local ok, e = pcall(function() while true do end end) print('caught: ' .. e) while true do end", "caught:",
         "a second stop signal", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripts.Write("LuaStart.lua", std::string("function Update() print('stuck') ") + c.loop +
                                          " end\nfunction DestroyGame() print('destroy game') end\n");
        test::ChildProcess client({MOON_MOONFRAME_EXE, "--package", package.str(), "--data", data.str(),
                                   "--scripts", scripts.str()});
        ASSERT_TRUE(client.WaitForOutput("stuck")) << client.output();
        client.Signal(SIGINT);
        if (c.before2nd) {
            ASSERT_TRUE(client.WaitForOutput(c.before2nd)) << client.output();
            client.Signal(SIGTERM);
        }
        int status = client.Wait();
        EXPECT_EQ(status, 4) << client.output();
        EXPECT_NE(client.output().find(c.says), std::string::npos) << client.output();
        EXPECT_EQ(client.output().find("destroy game") != std::string::npos, c.quitPathRan) << client.output();
    }
}

// Status 1 stands apart from the 2 to 6 of the cases above. The output is discarded, as only the
// status is judged.
TEST_F(MoonframeTest, AScriptFolderThatCannotBeReadStopsBeforeAnyFrame) {
    std::string command = std::string(MOON_MOONFRAME_EXE) + " --package " + package.str() + " --data " + data.str() +
                          " --scripts " + (scripts.path() / "missing").string() + " > /dev/null 2>&1";
    int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(MoonframeTest, APackageThatCannotBeOpenedStopsBeforeAnyFrame) {
    // The directory exists but SetUp writes no missing.zip into it, so it is the package file
    // itself that cannot be opened.
    std::string command = std::string(MOON_MOONFRAME_EXE) + " --package " + (package.path() / "missing.zip").string() +
                          " --data " + data.str() + " > /dev/null 2>&1";
    int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace moon
