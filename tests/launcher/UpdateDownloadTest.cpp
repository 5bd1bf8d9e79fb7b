/*
 * Runs whole update downloads against a local content server and checks what is requested,
 * retried, staged and recorded. Publish writes files to the server and turns them into a plan,
 * Begin starts the download, and a launcher component forwards the engine's frames to it until
 * RunUntilSettled sees it complete or stop. Files are first staged in out_tmp, then copied to the
 * out directory, and the out list is written at the end. The view callbacks store text, progress
 * and completions in the fixture, and faults set on the server steer the failing cases.
 */
#include "launcher/UpdateDownload.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "content-server/ContentServer.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Paths.h"
#include "engine/SceneObject.h"
#include "launcher/ContentHosts.h"
#include "launcher/FirstLang.h"
#include "support/TempDir.h"
#include "telemetry/FirstRecordMsg.h"

namespace moon {
namespace {

using tools::ContentPrefix;
using tools::FaultKind;

// Passes frame updates on to the current download. The pointer does not own it and may be null
// between runs.
class Launcher : public Component {
protected:
    void Update() override {
        if (download) download->Update();
    }

public:
    UpdateDownload* download = nullptr;
};



class UpdateDownloadTest : public testing::Test {
protected:
    void SetUp() override {
        FirstUtil::Reset();
        FirstResource::Reset();
        FirstRecordMsg::Reset();
        FirstLang::Reset();
        // Recognisable texts let the tests compare messages; RunUntilSettled also depends on the
        // words "cannot write" to notice a stop.
        FirstLang::FIRST_MSG_12 = "cannot download ";
        FirstLang::FIRST_MSG_20 = "cannot write ";
        FirstLang::FIRST_MSG_21 = "downloaded ";
        Paths::SetPersistentDataPath(data.str());
        FirstUtil::platform = "Android";
        ASSERT_TRUE(server.Start());
        // The server must be running before its address is used, and the root has to be set before
        // the backup root is set up, as that call takes no argument.
        FirstUtil::LoadRootPath = server.mainUrl() + "1.0.1/";
        ContentHosts::InitLoadRootPathBakHost();
        Replace(RecordingView());
    }
    void TearDown() override {
        // The component lets go of the download before it is destroyed.
        launcher.download = nullptr;
        download.reset();
        FirstUtil::Reset();
        FirstResource::Reset();
        FirstRecordMsg::Reset();
        FirstLang::Reset();
        // Handlers set by a test refer to its local variables, so none may stay behind.
        Application::SetQuitHandler(nullptr);
    }

    // Publishes files on the server and loads them as the base list; answers the plan.
    DownloadPlan Publish(int count, int sizeKB = 1) {
        std::string list;
        for (int i = 0; i < count; ++i) {
            std::string key = "Android/f" + std::to_string(i) + ".ab";
            std::string bytes = "bytes of " + key;
            // The checksum in the list is taken from the real bytes, while sizeKB is just a
            // claimed size, so large downloads can be imitated with tiny files.
            root.Write("1.0.1/" + key, bytes);
            list += key + "\t" + FirstUtil::Crc32(bytes) + "\t" + std::to_string(sizeKB) + "\n";
        }
        FirstResource::InitBaseFileDic(list);
        // An empty downloaded list makes the plan contain all the published files, even if an
        // earlier case left copies on disk.
        FirstResource::InitSdFileList("");
        return PlanDownload(*FirstResource::BaseFileDic(), FirstResource::SdFileDic(), nullptr,
                            FirstResource::FileSizeDic());
    }

    void RunUntilSettled() {
        // Three outcomes end the wait: completion, a failed load, or a failed write, which is
        // recognised by its message.
        for (int i = 0; i < 3000 && !completed && !download->IsLoadFail && !info.starts_with("cannot write"); ++i) {
            engine.Step(0.016);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A few more frames so a stopped download shows it has really stopped.
        for (int i = 0; i < 20; ++i) engine.Step(0.016);
    }

    std::vector<tools::ServedRequest> RequestsFor(const std::string& path) const {
        std::vector<tools::ServedRequest> found;
        for (auto& r : server.requests()) {
            if (r.path == path) found.push_back(r);
        }
        return found;
    }

    // Declared first, so time is already under control when the members below are built.
    ScopedManualClock clock;  // the time token stays put while a case runs
    test::TempDir root, data;
    tools::ContentServer server{{.root = root.path()}};
    Engine engine;
    Launcher& launcher = *SceneObject::Create("UpdateWork").AddComponent<Launcher>();
    int completed = 0;
    int progress = 0;
    std::string info;
    std::unique_ptr<UpdateDownload> download;

    UpdateDownloadView RecordingView() {
        UpdateDownloadView view;
        view.setLoadInfo = [this](const std::string& text) { info = text; };
        view.setProgress = [this](int value) { progress = value; };
        view.onComplete = [this] { ++completed; };
        return view;
    }
    // A fresh download state, as each update run of the launcher has.
    void Replace(UpdateDownloadView view) {
        launcher.StopAllTasks();  // no task of the previous download may outlive it
        // The assignment destroys the previous download, so the component is pointed at the new
        // one before another frame runs.
        download = std::make_unique<UpdateDownload>(launcher, std::move(view));
        launcher.download = download.get();
        completed = 0;
        progress = 0;
        info.clear();
    }
};

TEST_F(UpdateDownloadTest, AFullUpdateKeepsFiveInFlightAndRecordsWhatIsOnDisk) {
    // The delay makes requests overlap; without it, quick answers might keep the number in flight
    // below the limit.
    server.AddFault({.kind = FaultKind::Delay, .pattern = "*", .delay = std::chrono::milliseconds(20)});
    auto plan = Publish(12, 100);
    // The plan claims 1200 KB, above the 1024 KB limit of the size prompt, so a local network is
    // used to keep the prompt away.
    download->Begin(FirstUtil::LoadRootPath, plan, 40, NetworkReachability::ViaLocalAreaNetwork);
    RunUntilSettled();

    EXPECT_EQ(completed, 1);
    EXPECT_EQ(progress, 100);
    EXPECT_EQ(server.maxInFlight(), UpdateDownload::LoadMaxNumWWW);
    EXPECT_EQ(server.requests().size(), 12u);
    // 12 * 100 KB / 1024 = 1.171875, shown as 1.17.
    EXPECT_EQ(info, "downloaded 1.17MB/1.17MB");
    std::string expected;
    for (int i = 0; i < 12; ++i) {
        std::string key = "Android/f" + std::to_string(i) + ".ab";
        EXPECT_EQ(data.Read("out/" + key), "bytes of " + key);
        // The list is in publishing order, with f10 after f9; neither text sorting nor the order
        // of arrival decides it.
        expected += key + "\t" + FirstUtil::Crc32("bytes of " + key) + "\t100\n";
    }
    EXPECT_EQ(data.Read("out/filelist.txt"), expected);
    // The staging directory goes once its files are in place.
    EXPECT_FALSE(std::filesystem::exists(data.path() / "out_tmp"));
}

TEST_F(UpdateDownloadTest, RetriesUseTheChecksumThenTheTimeTokenThenTheBackupRoot) {
    struct Case {
        int failures;
        bool completes;
        std::vector<ContentPrefix> prefixes;
    } cases[] = {
        {1, true, {ContentPrefix::Main, ContentPrefix::Main}},
        {2, true, {ContentPrefix::Main, ContentPrefix::Main, ContentPrefix::Main}},
        {3, true, {ContentPrefix::Main, ContentPrefix::Main, ContentPrefix::Main, ContentPrefix::Backup}},
        {4, false, {ContentPrefix::Main, ContentPrefix::Main, ContentPrefix::Main, ContentPrefix::Backup}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.failures);
        auto plan = Publish(1);
        server.ClearLog();
        server.ClearFaults();
        // Failures hit the requests in order. With 3, the checksum request and two time-token
        // requests fail on the main host, and the backup root delivers the file; with 4 the backup
        // fails too and the download gives up.
        server.AddFault({.kind = FaultKind::Status, .pattern = "1.0.1/Android/f0.ab", .times = c.failures, .status = 503});
        // Host choice and error count are static, so a case has to start from the main host again.
        FirstUtil::UseUrlType = 1;
        FirstUtil::ErrorUrlNum = 0;
        Replace(RecordingView());
        download->Begin(FirstUtil::LoadRootPath, plan, 0, NetworkReachability::ViaLocalAreaNetwork);
        RunUntilSettled();

        auto requests = RequestsFor("1.0.1/Android/f0.ab");
        std::vector<ContentPrefix> prefixes;
        for (auto& r : requests) prefixes.push_back(r.prefix);
        EXPECT_EQ(prefixes, c.prefixes);
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0].query, FirstUtil::Crc32("bytes of Android/f0.ab"));
        // The stopped clock makes the token computed here equal to the one that was sent.
        for (std::size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i].query, ContentHosts::TimeToken());
        EXPECT_EQ(completed, c.completes ? 1 : 0);
        EXPECT_EQ(download->IsLoadFail, !c.completes);
        if (!c.completes) {
            EXPECT_EQ(info, "cannot download Android/f0.ab");
        }
    }
}

TEST_F(UpdateDownloadTest, StagedFilesWithTheRightChecksumAreNotFetchedAgain) {
    auto plan = Publish(3);
    data.Write("out_tmp/Android/f0.ab", "bytes of Android/f0.ab");  // staged by an interrupted run
    data.Write("out_tmp/Android/f1.ab", "half a file");              // staged, but not whole
    download->Begin(FirstUtil::LoadRootPath, plan, 0, NetworkReachability::ViaLocalAreaNetwork);
    RunUntilSettled();
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(RequestsFor("1.0.1/Android/f0.ab").empty());
    // The partial file fails its checksum and is requested once, replacing the staged copy.
    EXPECT_EQ(RequestsFor("1.0.1/Android/f1.ab").size(), 1u);
    EXPECT_EQ(data.Read("out/Android/f1.ab"), "bytes of Android/f1.ab");
}

TEST_F(UpdateDownloadTest, TheBundleManifestIsTakenWithoutAChecksum) {
    root.Write("1.0.1/Android/Android", "manifest of this build");
    // The listed checksum is made up and unrelated to the body; the manifest is accepted
    // nevertheless.
    FirstResource::InitBaseFileDic("Android/Android\tdeadbeef\t1\n");
    FirstResource::InitSdFileList("");
    auto plan = PlanDownload(*FirstResource::BaseFileDic(), FirstResource::SdFileDic(), nullptr,
                             FirstResource::FileSizeDic());
    download->Begin(FirstUtil::LoadRootPath, plan, 0, NetworkReachability::ViaLocalAreaNetwork);
    RunUntilSettled();
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(data.Read("out/Android/Android"), "manifest of this build");
}

TEST_F(UpdateDownloadTest, AKeyThatClimbsOutIsNeverWrittenAndStopsTheDownload) {
    // From either out or out_tmp this key would resolve to evil.ab directly in the data directory,
    // which is checked below together with its parent.
    FirstResource::InitBaseFileDic("Android/../../evil.ab\t1a2b\t1\n");
    FirstResource::InitSdFileList("");
    auto plan = PlanDownload(*FirstResource::BaseFileDic(), FirstResource::SdFileDic(), nullptr,
                             FirstResource::FileSizeDic());
    download->Begin(FirstUtil::LoadRootPath, plan, 0, NetworkReachability::ViaLocalAreaNetwork);
    RunUntilSettled();
    EXPECT_EQ(completed, 0);
    EXPECT_TRUE(download->IsLoadFail);
    EXPECT_FALSE(std::filesystem::exists(data.path().parent_path() / "evil.ab"));
    EXPECT_FALSE(std::filesystem::exists(data.path() / "evil.ab"));
}

TEST_F(UpdateDownloadTest, AStagedFileThatCannotReachTheOutDirStopsWithItsKeyAndKeepsTheStage) {
    auto plan = Publish(2);
    // A directory that is not empty stands where the file should go, so the copy cannot replace
    // it, although downloading and staging work.
    std::filesystem::create_directories(data.path() / "out/Android/f1.ab/in-the-way");
    download->Begin(FirstUtil::LoadRootPath, plan, 0, NetworkReachability::ViaLocalAreaNetwork);
    RunUntilSettled();
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(info, "cannot write Android/f1.ab");
    // The next start finds both files staged and the out list as it was.
    EXPECT_EQ(data.Read("out_tmp/Android/f1.ab"), "bytes of Android/f1.ab");
    // The list is written after the copies succeed, so it cannot name a file that failed to
    // arrive.
    EXPECT_FALSE(std::filesystem::exists(data.path() / "out/filelist.txt"));
}

TEST_F(UpdateDownloadTest, TheSizePromptHoldsTheDownloadUntilAnswered) {
    auto plan = Publish(2, 600);  // 1200 KB
    float shownMB = 0;
    std::function<void()> confirm, cancel;
    int quits = 0;
    // Counts quit requests, so that cancelling does not end the test process.
    Application::SetQuitHandler([&](int) { ++quits; });
    auto view = RecordingView();
    // The answers are kept and not called, which holds the download at the prompt.
    view.showAlert = [&](float mb, std::function<void()> ok, std::function<void()> no) {
        shownMB = mb;
        confirm = std::move(ok);
        cancel = std::move(no);
    };
    Replace(std::move(view));
    download->Begin(FirstUtil::LoadRootPath, plan, 0, NetworkReachability::ViaCarrierDataNetwork);
    // Frames run while the prompt is open, to show that waiting alone sends no request.
    for (int i = 0; i < 20; ++i) engine.Step(0.016);
    EXPECT_FLOAT_EQ(shownMB, 1200 * 0.0009765625f);
    EXPECT_TRUE(server.requests().empty());
    ASSERT_TRUE(confirm && cancel);
    cancel();
    EXPECT_EQ(quits, 1);
    // The recording handler let the process live on after the cancel, so the same prompt can still
    // be confirmed, and the download then runs to its end.
    confirm();
    RunUntilSettled();
    EXPECT_EQ(completed, 1);
}

}  // namespace
}  // namespace moon
