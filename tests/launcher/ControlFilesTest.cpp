/*
 * Checks how small control texts are fetched over HTTP with retries and how they are read from a
 * package directory. The fixture runs a local content server on a temporary directory, and Run
 * steps the engine until a download task has ended. LoadRootKeyTxt leaves its outcome in the
 * ControlFiles object and EndDownLoadTxt hands out the text, so they are called in that order.
 * Failed requests show up as entries in the static FirstRecordMsg queue, which is reset around the
 * tests.
 */
#include "launcher/ControlFiles.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "common/FirstUtil.h"
#include "content-server/ContentServer.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/Package.h"
#include "engine/SceneObject.h"
#include "launcher/ContentHosts.h"
#include "support/StepUntilDone.h"
#include "support/TempDir.h"
#include "telemetry/FirstRecordMsg.h"

namespace moon {
namespace {

using tools::ContentPrefix;
using tools::FaultKind;

class Launcher : public Component {};

class ControlFilesTest : public testing::Test {
protected:
    void SetUp() override {
        FirstUtil::Reset();
        FirstRecordMsg::Reset();
        root.Write("check.txt", "a_1.0;http://a/\n");
        ASSERT_TRUE(server.Start());
        updateUrl = server.mainUrl();
        ContentHosts::InitBakHost(updateUrl);
        // Shares are added up, so a test compares the total and not the number of calls that
        // delivered it.
        files.onProgress = [this](int share) { progress += share; };
    }
    void TearDown() override {
        FirstUtil::Reset();
        FirstRecordMsg::Reset();
    }

    // Runs a task to its end, stepping frames.
    void Run(Task task) {
        int id = launcher.StartTask(std::move(task));
        // The sleep gives the local server real time to answer between frames. The cap turns a
        // hanging task into a failed assertion after 10000 frames.
        for (int i = 0; i < 10000 && launcher.TaskRunning(id); ++i) {
            engine.Step(0.001);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(launcher.TaskRunning(id));
    }

    test::TempDir root;
    // Members are initialised in declaration order, so root has to stand before the server that
    // takes its path.
    tools::ContentServer server{{.root = root.path()}};
    Engine engine;
    Launcher& launcher = *SceneObject::Create("UpdateWork").AddComponent<Launcher>();
    ControlFiles files;
    std::string updateUrl;
    int progress = 0;
};

TEST_F(ControlFilesTest, TwoAttemptsOnTheHostThenOneOnTheBackup) {
    struct Case {
        int failures;
        std::vector<ContentPrefix> attempts;
        std::string text;
        std::size_t reports;
    } cases[] = {
        {0, {ContentPrefix::Main}, "a_1.0;http://a/\n", 0},
        {1, {ContentPrefix::Main, ContentPrefix::Main}, "a_1.0;http://a/\n", 1},
        {2, {ContentPrefix::Main, ContentPrefix::Main, ContentPrefix::Backup}, "a_1.0;http://a/\n", 2},
        {3, {ContentPrefix::Main, ContentPrefix::Main, ContentPrefix::Backup}, "", 3},
    };
    for (auto& c : cases) {
        FirstUtil::UseUrlType = 1;
        FirstUtil::ErrorUrlNum = 0;
        FirstRecordMsg::Reset();
        server.ClearLog();
        server.ClearFaults();
        progress = 0;
        // The first c.failures matching requests get a 503. With 2, both tries on the main host
        // fail and the backup delivers the text; with 3 the backup fails as well, which leaves an
        // empty text and three reports.
        if (c.failures > 0) server.AddFault({.kind = FaultKind::Status, .pattern = "check.txt", .times = c.failures, .status = 503});

        Run(files.LoadRootKeyTxt(updateUrl, "check.txt", 2));
        std::string text = files.EndDownLoadTxt(true, true);

        EXPECT_EQ(text, c.text) << c.failures;
        std::vector<ContentPrefix> seen;
        for (auto& request : server.requests()) seen.push_back(request.prefix);
        EXPECT_EQ(seen, c.attempts) << c.failures;
        EXPECT_EQ(FirstRecordMsg::queuedCount(), c.reports) << c.failures;
        // The share of 2 passed to LoadRootKeyTxt is credited in full even when no text arrived.
        EXPECT_EQ(progress, 2) << c.failures;
        EXPECT_EQ(files._wwwDown, nullptr) << c.failures;
        EXPECT_EQ(files._percentAdd, 0) << c.failures;
    }
}

TEST_F(ControlFilesTest, PackedTextsAreUnscrambledAndMissingOnesReported) {
    std::string packedText = "version=1.0.0";
    Bytes scrambled(packedText.begin(), packedText.end());
    ASSERT_TRUE(FirstUtil::SimpleXor(scrambled, "12"));
    root.Write("package/assets/version.txt", std::string(AsText(scrambled)));
    // This must be the key used for scrambling above, because applying the same XOR key a second
    // time is what restores the text.
    FirstUtil::XorKey = 12;
    FirstUtil::XorKeyStr = "12";
    auto packageRoot = Package::RootUrl(root.path() / "package");

    auto packed = WebRequest::Get(packageRoot + "version.txt");
    packed->Send();
    ASSERT_TRUE(test::StepUntilDone(engine, *packed));
    EXPECT_EQ(ControlFiles::getWebTxt(std::move(packed), true, false), packedText);

    auto missing = WebRequest::Get(packageRoot + "gameDefine.txt");
    missing->Send();
    ASSERT_TRUE(test::StepUntilDone(engine, *missing));
    EXPECT_EQ(ControlFiles::getWebTxt(std::move(missing), true, false), "");
    // The count covers both reads, so the text that was found added no report.
    EXPECT_EQ(FirstRecordMsg::queuedCount(), 1u);
}

}  // namespace
}  // namespace moon
