// The client as a studio's CI runs it: the moonframe program on a package directory
// and a data directory, against the content server on 127.0.0.1, judged by its exit
// status and what it prints.

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/FirstUtil.h"
#include "content-server/ContentServer.h"
#include "support/LauncherBundles.h"
#include "support/TempDir.h"

namespace moon {
namespace {

struct ClientRun {
    int status = -1;
    std::string output;  // stdout and stderr together
};

class MoonframeTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        Pack("version.txt", "version=1.0.0\n");
        Pack("filelist.txt", "");
        Pack("FirstLang.txt", "FIRST_MSG_4=no version\n");
        Pack("Android/firstui/loadingview.ab", test::LauncherBundleBytes());
        Pack("gameDefine.txt", "SDKName=moon_test\nid=moon_test_android\nplatform=Android\nupdate_url=" +
                                   server.mainUrl() + "\n");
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
        std::string command = std::string(MOON_MOONFRAME_EXE) + " --package " + package.str() + " --data " +
                              data.str() + " --fps 0 --collector --scripts " + scripts.str() + " " + arguments +
                              " 2>&1";
        ClientRun run;
        std::FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return run;
        char buffer[4096];
        while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, read);
        int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    test::TempDir package, data, root, scripts;
    tools::ContentServer server{{.root = root.path()}};
    std::string list;
};

TEST_F(MoonframeTest, UpdatesThenStartsUpToDate) {
    ClientRun first = Moonframe("");
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find("handed over to the main controller"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("the scripts quit"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("100%"), std::string::npos) << "the progress bar reaches the end";
    EXPECT_EQ(data.Read("out/Android/a.ab"), "a");
    EXPECT_EQ(data.Read("out/filelist.txt"), list);

    server.ClearLog();
    ClientRun second = Moonframe("");
    ASSERT_EQ(second.status, 0) << second.output;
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
        {"usage", "--fps fast", nullptr, false, 2, "--fps needs a whole number"},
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

TEST_F(MoonframeTest, ASignalRunsTheQuitPath) {
    scripts.Write("LuaStart.lua", "function DestroyGame() print('destroy game') end\n"
                                  "function ondestroy() print('host destroyed') end\n");
    std::string command = "timeout --preserve-status -s TERM 2 " + std::string(MOON_MOONFRAME_EXE) +
                          " --package " + package.str() + " --data " + data.str() + " --scripts " +
                          scripts.str() + " 2>&1";
    ClientRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, read);
    int status = pclose(pipe);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 4) << run.output;
    EXPECT_NE(run.output.find("stopping on signal 15"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("destroy game\nhost destroyed\ndestroy game"), std::string::npos) << run.output;
}

TEST_F(MoonframeTest, AScriptFolderThatCannotBeReadStopsBeforeAnyFrame) {
    std::string command = std::string(MOON_MOONFRAME_EXE) + " --package " + package.str() + " --data " + data.str() +
                          " --scripts " + (scripts.path() / "missing").string() + " > /dev/null 2>&1";
    int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(MoonframeTest, APackageThatCannotBeOpenedStopsBeforeAnyFrame) {
    std::string command = std::string(MOON_MOONFRAME_EXE) + " --package " + (package.path() / "missing.zip").string() +
                          " --data " + data.str() + " > /dev/null 2>&1";
    int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace moon
