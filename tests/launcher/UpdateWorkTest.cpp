/*
 * Runs a real UpdateWork component frame by frame against a local content server and checks the
 * outcome: launcher state, status text, files under out/ and the requests the server logged. A
 * test packs files into the package directory, publishes a version into the server root, boots the
 * start scene and steps the engine until the launcher leaves the Working state; a button click can
 * set it working again for a second run. Launcher state is largely static, so it is reset around a
 * test, and table tests call Fresh between rows. Packing, publishing and device, input or bridge
 * settings have to come before Boot.
 */
#include "launcher/UpdateWork.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "../common/LauncherTest.h"
#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "content-server/ContentServer.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/NativeBridge.h"
#include "engine/Preferences.h"
#include "engine/SceneObject.h"
#include "launcher/FirstLang.h"
#include "sdk/platform/KXSDK.h"
#include "support/LauncherBundles.h"
#include "telemetry/FirstRecordMsg.h"

namespace moon {
namespace {

using tools::ServedRequest;

// Packed as FirstLang.txt, so a status text shows which message the launcher chose. Some values
// end in a colon because a file name follows: FIRST_MSG_13 plus "filelist.txt" reads
// "M13:filelist.txt". FIRST_MSG_24 ends in a space for the same reason and gives "size 1.0MB".
// Changing a value here changes the expected statuses below.
constexpr const char* MESSAGES =
    "FIRST_MSG_4=M4\nFIRST_MSG_8=M8\nFIRST_MSG_10=M10\nFIRST_MSG_12=M12:\nFIRST_MSG_13=M13:\nFIRST_MSG_14=M14\n"
    "FIRST_MSG_19=M19\nFIRST_MSG_20=M20:\nFIRST_MSG_21=M21:\nFIRST_MSG_24=size \n";

// A launcher run on a package directory and a data directory, against the content
// server on 127.0.0.1, in a start scene like the client's.
class UpdateWorkTest : public test::LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        ResetLauncher();
        // The server has to be running before Prepare, which writes the server's address into
        // gameDefine.txt. A failed start returns from SetUp here and fails the test.
        ASSERT_TRUE(server.Start());
        Prepare();
    }
    void TearDown() override {
        // The scene goes first, so no launcher component is left when the statics it works with
        // are reset.
        DestroyStartScene();
        ResetLauncher();
        LauncherTest::TearDown();
    }
    // The next case of a table starts like a new test: a new install of the same
    // package, an empty server root, every setting at its start value.
    void Fresh() {
        TearDown();
        // Only the contents are removed. The directories themselves stay, because the running
        // server was given root's path and the package path is set again in Prepare.
        for (const auto* folder : {&dir, &root, &package}) {
            for (const auto& entry : std::filesystem::directory_iterator(folder->path())) {
                std::filesystem::remove_all(entry.path());
            }
        }
        // The server lives as long as the fixture, so its request log and its in-flight peak would
        // otherwise carry over from the row before and spoil the counts.
        server.ClearLog();
        server.ResetMaxInFlight();
        handOvers = 0;
        LauncherTest::SetUp();
        ResetLauncher();
        // Runs last because the loop above also emptied the package directory. Whatever a test
        // published, or set on the device or in the preferences, has to be set again by the test
        // itself after Fresh.
        Prepare();
    }
    void Prepare() {
        Paths::SetApplicationDataPath(package.path().string());
        Pack("version.txt", "version=1.0.0\n");
        Pack("filelist.txt", "");
        Pack("FirstLang.txt", MESSAGES);
        Pack("Android/firstui/loadingview.ab", test::LauncherBundleBytes());
        SetGameDefine("");
        auto device = Device::Info();
        // The check list test builds its keys from this identifier, for example
        // "com.moon.test_1.0.0", so both have to change together.
        device.identifier = "com.moon.test";
        Device::Set(device);
    }
    static void DestroyStartScene() {
        // Repeats per name until Find comes back empty, so several objects of one name all go. It
        // needs DestroyImmediate: an object passed to Destroy stays findable until the frame ends,
        // and this loop steps no frame, so it would never finish. MainController is listed
        // although it is kept across scene loads, since a scene change would not remove it.
        for (auto* object : {"LoadingPart", "MainCamera", "MainController", "UpdateWork", "EventSystem"}) {
            while (SceneObject* found = SceneObject::Find(object)) Object::DestroyImmediate(found);
        }
    }
    // Puts back the process-wide state that a test or the launcher may have changed. Without it a
    // simulator installed by one test, a touch count or a raised IsStopUpdate would steer the next
    // launcher.
    static void ResetLauncher() {
        FirstRecordMsg::Reset();
        FirstLang::Reset();
        KXSDK::Reset();
        NativeBridge::Install(nullptr);
        Input::Reset();
        UpdateWork::IsStopUpdate = false;
        // The hook set in Boot captures the fixture, so it must not outlive the test.
        UpdateWork::AttachMainControl = nullptr;
    }

    void Pack(const std::string& name, std::string_view text) const { package.Write("assets/" + name, text); }
    // Rewrites the whole file, so a second call replaces the extra lines of the first. Lines in
    // extra need their own newline at the end.
    void SetGameDefine(std::string_view extra) const {
        Pack("gameDefine.txt", "SDKName=moon_test\nid=moon_test_android\nplatform=Android\nupdate_url=" +
                                   server.mainUrl() + "\n" + std::string(extra));
    }
    // A server version: its files, listed in filelist.txt and as the base list, and
    // version.txt naming it.
    void Publish(const std::string& version, const std::map<std::string, std::string>& files) const {
        std::string list;
        for (const auto& [key, bytes] : files) {
            root.Write(version + "/" + key, bytes);
            // A list line is key, checksum and size, separated by tabs. The size is in whole
            // kilobytes, one more than the integer division gives: 6 bytes are listed as 1, and
            // 1025 * 1024 - 1 bytes as 1024 + 1 = 1025.
            list += key + "\t" + FirstUtil::Crc32(bytes) + "\t" + std::to_string(bytes.size() / 1024 + 1) + "\n";
        }
        root.Write(version + "/filelist.txt", list);
        // Both lists start out equal. Tests that need them to differ overwrite filelist.txt
        // afterwards, which leaves the base list intact.
        root.Write(version + "/basefilelist.txt", list);
        root.Write("version.txt", version);
    }
    static std::map<std::string, std::string> Files(int count) {
        // The script bundle is in the set whatever the count, so Files(12) gives 13 files and
        // Files(0) would still give one.
        std::map<std::string, std::string> files{{"Android/lua/lua_main.ab", "scripts"}};
        for (int i = 0; i < count; ++i) files["Android/f" + std::to_string(i) + ".ab"] = "file " + std::to_string(i);
        return files;
    }

    // Boots the launcher in a fresh start scene; the reporters send nowhere.
    UpdateWork& Boot() {
        SceneObject::Create("LoadingPart", nullptr, TransformKind::Rect);
        SceneObject::Create("MainCamera");
        // Kept across scene loads, so the controller is still there to be passed to the hook if
        // the launcher changes scene on its way to the hand-over.
        SceneObject::DontDestroyOnLoad(SceneObject::Create("MainController"));
        SceneObject& launcher = SceneObject::Create("UpdateWork");
        // Set before the component is added, so the hook is in place from the component's first
        // moment. It counts the hand-overs, which lets tests tell one from none or two.
        UpdateWork::AttachMainControl = [this](SceneObject& mainController) {
            ++handOvers;
            EXPECT_EQ(mainController.name(), "MainController");
        };
        UpdateWork* work = launcher.AddComponent<UpdateWork>();
        // Cleared after the component is added and before the first frame is stepped, so an
        // address set while it was being added is dropped too.
        FirstRecordMsg::Record_Url.clear();
        return *work;
    }
    // Steps frames until the launcher hands over or stops, with a generous bound so a
    // hang fails the test.
    LauncherState Run(UpdateWork& work) {
        // The bound is real time, while the engine advances by simulated steps of 0.016 seconds.
        // On a timeout the state is still Working, which matches neither HandedOver nor Stopped,
        // so the caller's check fails. If the launcher is not Working on entry, no frame is
        // stepped at all.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (work.state() == LauncherState::Working && std::chrono::steady_clock::now() < deadline) {
            engine.Step(0.016);
            // Requests are answered in real time, so the short sleep gives them a chance to
            // progress instead of spinning through thousands of empty frames.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return work.state();
    }
    LauncherState BootAndRun() { return Run(Boot()); }

    static std::string Status(const UpdateWork& work) {
        // A missing view or text gives a marker rather than a crash, so a failed comparison still
        // prints something useful.
        const LoadingView* view = work.load.get();
        return view && view->Text_loadingcr ? view->Text_loadingcr->text : std::string("<no view>");
    }
    // Compares the full path, without a leading slash and relative to the server root. The size of
    // the result tells how often a file was asked for, so a repeated download shows up.
    [[nodiscard]] std::vector<ServedRequest> RequestsFor(std::string_view path) const {
        std::vector<ServedRequest> found;
        for (auto& r : server.requests()) {
            if (r.path == path) found.push_back(r);
        }
        return found;
    }

    ScopedManualClock clock;
    // The order of these members matters: server is built from root's path, so root comes before
    // it. Destruction runs backwards, so the engine goes first, then the server, and the
    // directories it serves last.
    test::TempDir package, root;
    tools::ContentServer server{{.root = root.path()}};
    Engine engine;
    int handOvers = 0;
};

TEST_F(UpdateWorkTest, WithoutAnUpdateAddressItHandsOverAtOnce) {
    // Replaces the file Prepare wrote with one that has no update_url line. The server is running
    // all the same, so the empty request log below shows that the launcher did not try it.
    Pack("gameDefine.txt", "SDKName=moon_test\nid=moon_test_android\nplatform=Android\n");
    UpdateWork& work = Boot();
    EXPECT_EQ(Run(work), LauncherState::HandedOver);
    EXPECT_EQ(handOvers, 1);
    EXPECT_EQ(work.ProcessPercent(), 100);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "out/packversion.txt"));
    ASSERT_TRUE(work.load.get());
    EXPECT_FLOAT_EQ(work.load->slider_updatecr->value(), 1.0f);
}

// The launcher's bundles are opened, not just read: bytes that are no bundle are refused
// with their address, and there is no loading view; the launcher goes on without one.
TEST_F(UpdateWorkTest, ALauncherBundleThatIsNoBundleGivesNoView) {
    // Leaving out the update address keeps the server out of this test, so the broken bundle is
    // the one thing that differs from the test above.
    Pack("gameDefine.txt", "SDKName=moon_test\nid=moon_test_android\nplatform=Android\n");
    Pack("Android/firstui/loadingview.ab", "not a bundle");
    std::vector<std::string> errors;
    // Subscribed before Boot, so errors logged while the component is being added are collected as
    // well.
    ScopedConsoleSubscription console([&](const ConsoleLine& line) {
        if (line.kind == ConsoleKind::Error) errors.push_back(line.text);
    });
    UpdateWork& work = Boot();
    EXPECT_EQ(Run(work), LauncherState::HandedOver);
    EXPECT_FALSE(work.load.get());
    bool refused = false;
    // Looks for the message anywhere in the collected errors, so other error lines, before or
    // after it, do not matter.
    for (const auto& line : errors) refused = refused || line.find("WWW Download Exception:") != std::string::npos;
    EXPECT_TRUE(refused);
}

TEST_F(UpdateWorkTest, DemoAndNoUpdateBuildsInstallThePackedVersionAsItStands) {
    // The two rows differ in the id and in the number of requests allowed. The key in the second
    // row's check list joins the id from gameDefine.txt and the packed version: moon_test_android
    // and 1.0.0.
    struct Case {
        const char* name;
        const char* id;
        const char* checkTxt;  // nullptr: no check list on the server
        std::size_t requests;
    } cases[] = {
        {"demo build: no request at all", FirstUtil::DEMO_APK_ID.data(), nullptr, 0},
        {"no-update control value: only the check list", "moon_test_android", "moon_test_android_1.0.0;;;1\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // A newer version is on offer, so a launcher that wrongly went on to update would end with
        // OutVersion 1.0.1 instead of 1.0.0.
        Publish("1.0.1", Files(1));
        if (c.checkTxt) root.Write("check.txt", c.checkTxt);
        Pack("gameDefine.txt", std::string("SDKName=moon_test\nid=") + c.id + "\nplatform=Android\nupdate_url=" +
                                   server.mainUrl() + "\n");
        Pack("batfilelist.txt", "Android/lua/lua_main.ab\t1a2b3c4d\t1\n");
        UpdateWork& work = Boot();
        ASSERT_EQ(Run(work), LauncherState::HandedOver) << Status(work);
        EXPECT_EQ(server.requests().size(), c.requests);
        EXPECT_EQ(FirstUtil::OutVersion, "1.0.0");
        EXPECT_EQ(FirstUtil::LoadRootPath, server.mainUrl() + "1.0.0/");
        EXPECT_EQ(work.ProcessPercent(), 100);
        if (c.checkTxt) {
            // Asserted before the dictionary is used, since the next line dereferences it. Its one
            // entry can only be the packed list's: the published list has two, the script bundle
            // and f0.
            ASSERT_TRUE(FirstResource::ServerFileDic());
            EXPECT_EQ(FirstResource::ServerFileDic()->size(), 1u) << "the packed batfilelist.txt";
        }
    }
}

TEST_F(UpdateWorkTest, AFullUpdateThenTheNextStartFindsNothingToFetch) {
    Publish("1.0.1", Files(12));
    UpdateWork& work = Boot();
    ASSERT_EQ(Run(work), LauncherState::HandedOver) << Status(work);
    EXPECT_EQ(handOvers, 1);
    // The server records the highest number of requests it had open at once, so this checks the
    // launcher's download limit from the outside. With 13 files there is enough work to reach it.
    EXPECT_LE(server.maxInFlight(), UpdateDownload::LoadMaxNumWWW);
    EXPECT_EQ(RequestsFor("1.0.1/Android/f11.ab").size(), 1u);
    EXPECT_EQ(dir.Read("out/Android/f3.ab"), "file 3");
    EXPECT_EQ(FirstUtil::OutVersion, "1.0.1");
    // The out list holds exactly what was downloaded, as the server listed it.
    EXPECT_EQ(dir.Read("out/filelist.txt"), root.Read("1.0.1/basefilelist.txt"));
    std::vector<std::string> steps;
    for (const auto& entry : FirstUtil::stepLogList) {
        // The step's name: up to its ":" when it has a value, else up to the time after "===".
        std::size_t colon = entry.find(':');
        // Cuts off the parts that vary from run to run: an entry with a colon is kept up to and
        // including it, any other up to "===".
        steps.push_back(colon == std::string::npos ? entry.substr(0, entry.find("===")) : entry.substr(0, colon + 1));
    }
    // Step 4 is absent on purpose. "4,VersionFinish:" is logged when the version check finds the
    // device up to date, and this run downloads instead.
    EXPECT_EQ(steps, (std::vector<std::string>{"1,InitWorker", "2,InitCheck:", "3,Version:", "5,filelist:",
                                               "6,basefilelist:", "7,initDownload:", "8,LoadComplete:",
                                               "9,LoadScene:"}));

    // A second start on the same data: the comparison runs (logs are on) and fetches no file.
    DestroyStartScene();
    server.ClearLog();
    ASSERT_EQ(BootAndRun(), LauncherState::HandedOver);
    EXPECT_EQ(handOvers, 2);
    EXPECT_EQ(RequestsFor("1.0.1/basefilelist.txt").size(), 1u);
    EXPECT_TRUE(RequestsFor("1.0.1/Android/f3.ab").empty());
}

TEST_F(UpdateWorkTest, VersionTextsTheCheckRefuses) {
    // The first two rows sit on either side of the length limit: "1.0.1" has 5 characters, so 95
    // zeros make 100 and 96 make 101. A null status means the text is accepted.
    struct Case {
        const char* name;
        std::optional<std::string> versionTxt;  // none: not on the server
        const char* status;                     // what the view shows when it stops
    } cases[] = {
        {"100 characters is a version", std::string(95, '0') + "1.0.1", nullptr},
        {"101 characters is an error page", std::string(96, '0') + "1.0.1", "M4::version.txt"},
        {"an HTML page", "<html>busy</html>", "M4::version.txt"},
        {"no version.txt", std::nullopt, "M4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // Publish writes a good version.txt, which is then overwritten or removed, so the rest of
        // the server stays valid and the version text alone decides.
        Publish("1.0.1", Files(1));
        if (c.versionTxt) {
            root.Write("version.txt", *c.versionTxt);
        } else {
            std::filesystem::remove(root.path() / "version.txt");
        }
        server.ClearLog();
        UpdateWork& work = Boot();
        LauncherState state = Run(work);
        if (c.status) {
            EXPECT_EQ(state, LauncherState::Stopped);
            EXPECT_EQ(Status(work), c.status);
            EXPECT_EQ(handOvers, 0);
        } else {
            // Accepted: the check goes on to the resource root the text names.
            EXPECT_FALSE(RequestsFor(*c.versionTxt + "/filelist.txt").empty());
        }
    }
}

TEST_F(UpdateWorkTest, VersionsCompareInOrdinalOrder) {
    // The device holds 1.0.9 in full; the server's 1.0.10 sorts below it.
    Publish("1.0.10", Files(1));
    // These four files make up an install that is already done. Its packversion.txt names the
    // packed 1.0.0, and version.txt the newer 1.0.9. Compared as text, "1.0.10" and "1.0.9" first
    // differ at '1' against '9', so the server's version counts as the lower one.
    dir.Write("out/version.txt", "version=1.0.9");
    dir.Write("out/initPack.txt", "1");
    dir.Write("out/packversion.txt", "1.0.0");
    dir.Write("out/filelist.txt", "");
    struct Case {
        const char* name;
        const char* isShowLog;
        bool comparesFiles;
    } cases[] = {
        {"logs off: up to date", "off", false},
        {"logs on: the file comparison runs anyway", "QPVX", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetGameDefine(std::string("isShowLog=") + c.isShowLog + "\n");
        server.ClearLog();
        EXPECT_EQ(BootAndRun(), LauncherState::HandedOver);
        EXPECT_EQ(!RequestsFor("1.0.10/filelist.txt").empty(), c.comparesFiles);
        bool finished = std::any_of(FirstUtil::stepLogList.begin(), FirstUtil::stepLogList.end(),
                                    [](const std::string& step) { return step.starts_with("4,VersionFinish:1.0.9"); });
        // The two outcomes exclude each other: either the version step closes the check with
        // 1.0.9, or the server's file list is fetched for the comparison.
        EXPECT_EQ(finished, !c.comparesFiles);
        // The setup above the loop served the first row, so it is repeated here for the next one
        // after Fresh has emptied both directories.
        Fresh();
        dir.Write("out/version.txt", "version=1.0.9");
        dir.Write("out/initPack.txt", "1");
        dir.Write("out/packversion.txt", "1.0.0");
        dir.Write("out/filelist.txt", "");
        Publish("1.0.10", Files(1));
    }
}

TEST_F(UpdateWorkTest, TheCheckListChoosesTheUpdateAddress) {
    // Each address serves its own version, so the version asked for shows which won.
    for (const char* prefix : {"", "pkg/", "name/", "gray/"}) {
        root.Write(std::string(prefix) + "version.txt", "1.0.1");
    }
    std::string base = server.mainUrl();
    std::string packageLine = "com.moon.test_1.0.0;" + base + "pkg/\n";
    std::string nameLine = "com.moon.test|" + base + "name/\n";
    std::string grayLine = "grayupdate,99_1001_77," + base + "gray/\n";  // 1001 holds the player's 100
    // The first row puts the name line before the package line and the third puts the gray line
    // last, so the winner follows from the kind of line, not from coming first in the list. In the
    // last row an empty prefix stands for the address from gameDefine.txt.
    struct Case {
        const char* name;
        std::string checkTxt;
        std::string gameDefineExtra;
        const char* asked;  // the prefix version.txt was asked under
    } cases[] = {
        {"package key over package name", nameLine + packageLine, "", "pkg/"},
        {"package name alone", nameLine, "", "name/"},
        {"gray test over both", packageLine + nameLine + grayLine, "", "gray/"},
        {"noCheck ignores the list", packageLine + grayLine, "nocheck=1\n", ""},
    };
    Preferences::SetString("UIDKey", "100");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root.Write("check.txt", c.checkTxt);
        SetGameDefine(c.gameDefineExtra);
        server.ClearLog();
        UpdateWork& work = Boot();
        // The resulting state is ignored, since none of these addresses holds a complete version.
        Run(work);
        EXPECT_EQ(RequestsFor(std::string(c.asked) + "version.txt").size(), 1u) << Status(work);
        Fresh();
        for (const char* prefix : {"", "pkg/", "name/", "gray/"}) {
            root.Write(std::string(prefix) + "version.txt", "1.0.1");
        }
        Preferences::SetString("UIDKey", "100");
    }
}

TEST_F(UpdateWorkTest, ServerFileListsThatAreNotListsStopTheUpdate) {
    // The first two rows are refused for their content and name the file in the status. An empty
    // list ends in a different message without a file name.
    struct Case {
        const char* name;
        std::string filelist;
        const char* status;
    } cases[] = {
        {"an HTML page with status 200", "<html><body>maintenance</body></html>", "M13:filelist.txt"},
        {"garbage", std::string("\x01\x02garbage\tnot\ta\tlist\n", 21), "M13:filelist.txt"},
        {"empty", "", "M8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Publish("1.0.1", Files(1));
        // The base list stays valid, so the stop comes from filelist.txt alone.
        root.Write("1.0.1/filelist.txt", c.filelist);
        UpdateWork& work = Boot();
        EXPECT_EQ(Run(work), LauncherState::Stopped);
        EXPECT_EQ(Status(work), c.status);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "out/Android/lua/lua_main.ab"));
        Fresh();
    }
}

TEST_F(UpdateWorkTest, AServerListOfAMillionEntriesIsReadAndOnlyTheBaseIsFetched) {
    Publish("1.0.1", Files(2));
    std::string huge = root.Read("1.0.1/filelist.txt");
    // An added line has at most 33 bytes: 12 for the folder, 6 digits, 3 for ".ab" and 12 for the
    // rest. A million of them fit into the 40,000,000 reserved, so the text is not copied again
    // while it grows.
    huge.reserve(huge.size() + 40'000'000);
    for (int i = 0; i < 1'000'000; ++i) huge += "Android/big/" + std::to_string(i) + ".ab\t1a2b3c4d\t7\n";
    root.Write("1.0.1/filelist.txt", huge);
    UpdateWork& work = Boot();
    ASSERT_EQ(Run(work), LauncherState::HandedOver) << Status(work);
    // The million added entries plus the three real ones: the script bundle, f0 and f1.
    EXPECT_EQ(FirstResource::ServerFileDic()->size(), 1'000'003u);
    // The base list still holds just the three real files, and the big ones do not exist on the
    // server. A request for one would mean that the launcher downloaded from the wrong list.
    for (const auto& request : server.requests()) EXPECT_FALSE(request.path.starts_with("1.0.1/Android/big/"));
    EXPECT_EQ(dir.Read("out/Android/f1.ab"), "file 1");
}

TEST_F(UpdateWorkTest, TheScriptBundleOverrideIsCheckedBeforeTheHandOver) {
    const std::string override = "override scripts";
    struct Case {
        const char* name;
        std::optional<std::string> served;  // none: not on the server
        bool blockWrite;                    // a directory stands where the bundle goes
        const char* status;                 // nullptr: handed over
    } cases[] = {
        {"written beside the override", override, false, nullptr},
        {"missing on the server", std::nullopt, false, "M12:Android/lua2/lua_main_2.ab"},
        {"wrong checksum", "tampered", false, "M13:Android/lua2/lua_main_2.ab"},
        {"cannot be written", override, true, "M20:Android/lua2/lua_main_2.ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Publish("1.0.1", Files(1));
        // The checksum is that of the right content in all rows, so the row serving "tampered"
        // fails on the comparison and not on a missing file.
        root.Write("check.txt", "luamain,Android/lua2/lua_main_2.ab," + FirstUtil::Crc32(override) + "\n");
        if (c.served) root.Write("1.0.1/Android/lua2/lua_main_2.ab", *c.served);
        // The entry x inside keeps the directory from being empty, so a plain remove cannot clear
        // the way for the file.
        if (c.blockWrite) std::filesystem::create_directories(dir.path() / "out/Android/lua2/lua_main.ab/x");
        UpdateWork& work = Boot();
        LauncherState state = Run(work);
        if (!c.status) {
            EXPECT_EQ(state, LauncherState::HandedOver);
            // The bundle is fetched as lua_main_2.ab but stored as lua_main.ab in the same lua2
            // folder, so the name on disk differs from the one in the check list and the status
            // texts.
            EXPECT_EQ(dir.Read("out/Android/lua2/lua_main.ab"), override);
        } else {
            EXPECT_EQ(state, LauncherState::Stopped);
            EXPECT_EQ(Status(work), c.status);
            EXPECT_EQ(handOvers, 0);
        }
        Fresh();
    }
}

TEST_F(UpdateWorkTest, AnIosBuildBehindTheServersPackageOffersOnlyThePackageUpdate) {
    Publish("1.0.1", Files(1));
    Pack("gameDefine.txt", "SDKName=moon_IOS\nid=moon_test_ios\nplatform=Android\nupdate_url=" + server.mainUrl() + "\n");
    Pack("Android/firstui/updateview.ab", test::LauncherBundleBytes());
    // The file name starts with the SDKName from gameDefine.txt. The server's package version
    // 1.0.5 is above the packed 1.0.0, which puts this build behind.
    root.Write("moon_IOS_apkversion.txt", "1.0.5\n");
    root.Write("moon_IOS_apkurl.txt", "https://apps.example/moon\n");
    int quits = 0;
    Application::SetQuitHandler([&](int) { ++quits; });
    UpdateWork& work = Boot();
    ASSERT_EQ(Run(work), LauncherState::Stopped);
    EXPECT_EQ(Status(work), "M19");
    EXPECT_EQ(work.ProcessPercent(), 100);
    // Version 1.0.1 is published too, so this shows that the package update came before the
    // resource update and held it back.
    EXPECT_TRUE(RequestsFor("1.0.1/filelist.txt").empty());
    Transform* view = work.LoadingUI->transform().Find("UpdateView");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->Find("btn_Updatecr")->sceneObject().GetComponent<Button>()->Click());
    EXPECT_TRUE(HasLine(ConsoleKind::Log, "open url: https://apps.example/moon"));
    EXPECT_EQ(quits, 1);
}

TEST_F(UpdateWorkTest, AFiveFingerTouchShowsTheCommandButtonsInsteadOfTheCheck) {
    Publish("1.0.1", Files(2));
    // Logs start switched off, so that the log button further down has something to change.
    SetGameDefine("isShowLog=off\n");
    // The touch is held for exactly one stepped frame and released before Run, so that single
    // frame has to be enough for the launcher to notice it.
    Input::SetTouchCount(5);
    UpdateWork& work = Boot();
    engine.Step(0.016);
    Input::SetTouchCount(0);
    ASSERT_EQ(Run(work), LauncherState::Stopped);
    EXPECT_TRUE(server.requests().empty());
    ASSERT_TRUE(work.load.get());
    LoadingView& view = *work.load;
    for (Button* button : {view.btn_forceupdatecr.get(), view.btn_inrescr.get(), view.btn_logcr.get()}) {
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->sceneObject().activeInHierarchy());
    }
    // The log button turns logs on and runs the check from its start.
    ASSERT_TRUE(view.btn_logcr->Click());
    EXPECT_TRUE(FirstUtil::IsShowLog);
    // Run returns at once unless the state is Working, so reaching HandedOver here also shows that
    // the click set the launcher going again.
    EXPECT_EQ(Run(work), LauncherState::HandedOver);
    EXPECT_FALSE(RequestsFor("check.txt").empty());
}

TEST_F(UpdateWorkTest, TheSizePromptOnAMobileNetworkWaitsForThePlayer) {
    auto device = Device::Info();
    device.internetReachability = NetworkReachability::ViaCarrierDataNetwork;
    Device::Set(device);
    // One byte short of 1025 kilobytes, so Publish lists it as 1025. Divided by 1024 that is about
    // 1.001, which the prompt shows as 1.0MB.
    std::map<std::string, std::string> files{{"Android/lua/lua_main.ab", std::string(1025 * 1024 - 1, 'x')}};
    Publish("1.0.1", files);
    struct Case {
        const char* name;
        bool confirm;
    } cases[] = {{"confirm downloads", true}, {"cancel ends the application", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int quits = 0;
        Application::SetQuitHandler([&](int) { ++quits; });
        UpdateWork& work = Boot();
        // Waiting for the player counts as Stopped, which is why Run returns here. After a
        // confirming click the second Run carries on with the same launcher.
        ASSERT_EQ(Run(work), LauncherState::Stopped);
        LoadingView& view = *work.load;
        ASSERT_TRUE(view.go_alertcr->activeInHierarchy());
        EXPECT_EQ(view.text_allsizecr->text, "size 1.0MB");
        EXPECT_TRUE(RequestsFor("1.0.1/Android/lua/lua_main.ab").empty());
        if (c.confirm) {
            ASSERT_TRUE(view.btn_confirmcr->Click());
            EXPECT_EQ(Run(work), LauncherState::HandedOver);
        } else {
            ASSERT_TRUE(view.btn_cancelcr->Click());
            EXPECT_EQ(quits, 1);
        }
        Fresh();
        // Fresh has reset the device and emptied the server root, so the carrier network and the
        // version are set up again for the next row.
        Device::Set(device);
        Publish("1.0.1", files);
    }
}

TEST_F(UpdateWorkTest, TheSdkStartAndUpdateAnswersReachTheLauncher) {
    struct Case {
        const char* name;
        const char* profile;
        LauncherState ends;
    } cases[] = {
        {"a failed start is reported and the check goes on",
         R"({"apis": {"setCallbackInitState": {"callbacks": [{"code": -1, "msg": "no sdk", "data": {"why": "t"}}]}}})",
         LauncherState::HandedOver},
        {"a forced package update holds the hand-over",
         R"({"apis": {"setCallbackInitState": {"callbacks": [{"code": 1, "msg": "ok"}]},
                      "checkUpdate": {"callbacks": [{"code": 4, "msg": "forced", "data": {"url": "u", "size": "9"}}]}}})",
         LauncherState::Stopped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Also removes the simulator of the row before and clears IsStopUpdate, which the forced
        // update raises.
        Fresh();
        Publish("1.0.1", Files(1));
        auto bridge = NativeBridge::CreateSimulator(c.profile);
        ASSERT_TRUE(bridge) << bridge.error();
        // Installed before Boot, so the SDK's answers are ready when the launcher starts it.
        // CreateSimulator can fail on a bad profile, hence the check before the bridge is moved
        // out.
        NativeBridge::Install(std::move(*bridge));
        UpdateWork& work = Boot();
        EXPECT_EQ(Run(work), c.ends);
        if (c.ends == LauncherState::HandedOver) {
            EXPECT_EQ(FirstUtil::KXInitState, -1);
            EXPECT_TRUE(work.isKxInitFail);
            EXPECT_TRUE(HasLine(ConsoleKind::Error, "initFail: Msg:no sdk dataStr:"));
        } else {
            EXPECT_EQ(FirstUtil::KXInitState, 1);
            EXPECT_TRUE(UpdateWork::IsStopUpdate);
            EXPECT_EQ(handOvers, 0);
        }
    }
}

}  // namespace
}  // namespace moon
