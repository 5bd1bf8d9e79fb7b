// The background download of the server-only bundles and the asset manager's HTTP
// services and out-dir writers, against the content server on 127.0.0.1.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/ResourceManager.h"
#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "common/GameDefine.h"
#include "content-server/ContentServer.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/Paths.h"
#include "support/StepUntilDone.h"
#include "support/TempDir.h"
#include "telemetry/RecordMsg.h"

namespace moon {
namespace {

// Runs the background download and the manager's HTTP and file-writing calls against a local
// content server. A test puts files under `root` with OnServer, gives the returned list to Start
// as the server's list, starts the work, and steps the engine until the state it waits for
// appears; results are then read back from `data`, the persistent data directory. The manager's
// dictionaries, the root URLs and the version are static, so SetUp points them at this fixture and
// TearDown resets them for the next test.
class BackgroundDownloadTest : public testing::Test {
protected:
    void SetUp() override {
        Paths::SetPersistentDataPath(data.str());
        // The URLs are taken from the server after it has started. If it fails to start, the
        // assertion leaves SetUp at once and the test body is not run.
        ASSERT_TRUE(server.Start());
        GameDefine::LoadRootPath = server.mainUrl();
        FirstUtil::LoadRootPathBakHost = server.backupUrl();
        ResourceManager::ScriptsFromFolder = true;  // the start-up's script fetches are not the point
    }
    void TearDown() override {
        ResourceManager::ScriptsFromFolder = false;
        // TheOutDirWriters installs a lambda that refers to a vector on its own stack, so the
        // callback must not outlive that test.
        ResourceManager::LuaAlert = nullptr;
        ResourceManager::Reset();
        FirstUtil::Reset();
        FirstResource::Reset();
        RecordMsg::Reset();
        GameDefine::LoadRootPath.clear();
    }

    // Files only the server has; answers the server list.
    std::string OnServer(const std::vector<std::string>& paths) {
        std::string list;
        for (const std::string& path : paths) {
            std::string bytes = "bytes of " + path;
            root.Write("Android/" + path, bytes);
            // The size column is a fixed 2, whatever the real length, so byte totals are easy to
            // predict. "a.ab" gives the line "Android/a.ab", its checksum and 2, separated by
            // tabs, and a server file that reads "bytes of a.ab".
            list += "Android/" + path + "\t" + FirstUtil::Crc32(bytes) + "\t2\n";
        }
        return list;
    }

    ResourceManager& Start(const std::string& serverList) {
        FileDicPtr ser;
        FirstResource::_ReadFileList(ser, serverList);
        ResourceManager& manager = *ResourceManager::Instance();
        // Just the server's list is passed, so each file in it counts as not yet downloaded. The
        // parsed list belongs to `ser`, so the raw pointer is good only until Start returns.
        manager.InitFileDic(nullptr, nullptr, ser.get(), nullptr);
        return manager;
    }

    bool StepUntil(const std::function<bool()>& done) { return test::StepUntil(engine, done); }

    test::TempDir data, root;
    // Declared after `root` because its initializer reads root.path(). Members are destroyed in
    // reverse order, so the server goes before its directory does.
    tools::ContentServer server{{.root = root.path()}};
    Engine engine;
};

TEST_F(BackgroundDownloadTest, NothingToDoEndsAtOnceAndRecordsTheNewVersion) {
    FirstUtil::newVersion = "1.0.7";
    ResourceManager& manager = Start("");
    // The server list is empty, so none of the three chains finds work and the flag is already
    // down when the call returns; the engine is not stepped here.
    manager.StartXia(3);
    EXPECT_FALSE(manager.isStartBaoWai);
    EXPECT_EQ(data.Read("out/version.txt"), "version=1.0.7");
    EXPECT_EQ(data.Read("out/initPack.txt"), "1");
}

TEST_F(BackgroundDownloadTest, AChainFetchesThePriorityFirstAndLeavesWhatTheForegroundHas) {
    ResourceManager& manager = Start(OnServer({"a.ab", "b.ab", "c.ab", "d.ab"}));
    FirstUtil::PriorityList = {"c.ab"};
    manager.haveLoadDic["d.ab"] = {};  // the foreground loader has it
    manager.StartXia(1);  // one chain, so the order of the requests is the order of the work
    ASSERT_TRUE(StepUntil([&] { return !manager.isStartBaoWai; }));
    // All four entries are counted, the skipped d.ab among them. At the listed size of 2 each,
    // that makes 4 * 2 = 8 for CurrSize.
    EXPECT_EQ(manager.updateInfo.CurrCount, 4);
    EXPECT_EQ(manager.updateInfo.CurrSize, 8);
    for (const char* path : {"a.ab", "b.ab", "c.ab"}) {
        EXPECT_EQ(data.Read(std::string("out/Android/") + path), std::string("bytes of ") + path);
        EXPECT_TRUE(ResourceManager::sdFileDic.contains(path)) << path;
        // A finished file moves from the server's dictionary to the downloaded one, so it is not
        // fetched again.
        EXPECT_FALSE(ResourceManager::serverFileDic.contains(path)) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(data.path() / "out/Android/d.ab")) << "the chain left it to the foreground";
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests()[0].path, "Android/c.ab") << "the priority list goes first";
    std::string list = data.Read("out/filelist.txt");
    EXPECT_NE(list.find("Android/a.ab\t" + ResourceManager::sdFileDic.at("a.ab") + "\t2\n"), std::string::npos) << list;
}

TEST_F(BackgroundDownloadTest, AFileThatKeepsFailingIsGivenUpAfterItsFourthAttempt) {
    // The pattern matches each request, on the main and the backup prefix alike, so no attempt can
    // pass the checksum test.
    server.AddFault({.kind = tools::FaultKind::CorruptBytes, .pattern = "*"});
    ResourceManager& manager = Start(OnServer({"bad.ab"}));
    manager.StartXia(1);
    ASSERT_TRUE(StepUntil([&] { return !manager.isStartBaoWai; }));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].query, ResourceManager::serverFileDic.at("bad.ab")) << "the first carries the checksum";
    EXPECT_NE(requests[1].query, requests[0].query) << "retries carry a time version";
    EXPECT_EQ(requests[2].prefix, tools::ContentPrefix::Main);
    EXPECT_EQ(requests[3].prefix, tools::ContentPrefix::Backup);
    EXPECT_EQ(manager.updateInfo.CurrCount, 1) << "a file given up counts as processed";
    // A file that was given up keeps its place in the server's dictionary, which is also why its
    // checksum can still be looked up above.
    EXPECT_TRUE(ResourceManager::serverFileDic.contains("bad.ab"));
    EXPECT_FALSE(std::filesystem::exists(data.path() / "out/Android/bad.ab"));
}

TEST_F(BackgroundDownloadTest, StoppingWritesTheListAndNothingInFlightIsWritten) {
    // The delay keeps the replies back, so the three requests are still open when ManFinish runs.
    server.AddFault({.kind = tools::FaultKind::Delay, .pattern = "*", .delay = std::chrono::milliseconds(50)});
    ResourceManager& manager = Start(OnServer({"a.ab", "b.ab", "c.ab"}));
    manager.StartXia(3);
    manager.ManFinish();
    // Checked before the engine is stepped: the list has to be on disk by the time ManFinish
    // returns.
    EXPECT_TRUE(std::filesystem::exists(data.path() / "out/filelist.txt"));
    EXPECT_TRUE(manager.xiaList.empty());
    // The late replies still raise the count. Waiting for all three matters, since a missing file
    // proves nothing while its reply may yet arrive.
    ASSERT_TRUE(StepUntil([&] { return manager.updateInfo.CurrCount == 3; }));
    for (const char* path : {"a.ab", "b.ab", "c.ab"}) {
        EXPECT_FALSE(std::filesystem::exists(data.path() / "out/Android" / path)) << path;
    }
}

TEST_F(BackgroundDownloadTest, TheOutDirWriters) {
    ResourceManager& manager = Start("");
    // Each character outside ASCII becomes one question mark, not one per byte: the two bytes
    // after "caf" give one mark and the three bytes before "!" give another. The notes folder is
    // created on the way.
    manager.WriteOutText("notes/hello.txt", "caf\xC3\xA9 \xE4\xB8\xAD!");
    EXPECT_EQ(data.Read("out/notes/hello.txt"), "caf? ?!");
    EXPECT_FALSE(manager.WriteOutFile("../outside.txt", Bytes{1})) << "a path that climbs out is refused";
    EXPECT_FALSE(std::filesystem::exists(data.path() / "outside.txt"));

    // A full disk raises the scripts' alert once, however often it happens.
    std::filesystem::create_directories(data.path() / "out");
    // Linux fails writes to /dev/full with a "no space left" error, so writing through this link
    // acts like a full disk.
    std::filesystem::create_symlink("/dev/full", data.path() / "out/full.bin");
    std::vector<int> alerts;
    ResourceManager::LuaAlert = [&](int type) { alerts.push_back(type); };
    EXPECT_FALSE(manager.WriteOutFile("full.bin", Bytes{1, 2, 3}));
    EXPECT_FALSE(manager.WriteOutFile("full.bin", Bytes{1, 2, 3}));
    // One element of value 1, not a count: two failed writes led to a single alert, of type 1.
    EXPECT_EQ(alerts, std::vector<int>{1});
}

TEST_F(BackgroundDownloadTest, HttpServicesAnswerOnceAndReportAsTheyShould) {
    ResourceManager& manager = Start(OnServer({"sound/bank.ab"}));
    root.Write("hello.txt", "hello");
    std::vector<std::string> answers;
    // Reduces an answer to a string that can be compared: text stands for itself, a byte array
    // becomes "bytes" and an empty object "none".
    auto record = [&](const HttpObject& object, const std::string&) {
        answers.push_back(std::holds_alternative<std::string>(object) ? std::get<std::string>(object)
                          : std::holds_alternative<Bytes>(object)     ? "bytes"
                                                                      : "none");
    };
    // The start-up's own complaints (this root has no package) are not the point.
    std::vector<std::string> errors;
    ScopedConsoleSubscription console([&](const ConsoleLine& line) {
        if (line.kind == ConsoleKind::Error && line.text.find("missing.txt") != std::string::npos) {
            errors.push_back(line.text);
        }
    });
    manager.LoadHttpAsset(server.mainUrl() + "hello.txt", 1, record);
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 1; }));
    manager.LoadHttpAssetNotLog(server.mainUrl() + "missing.txt", 2, record);
    // Each request is answered before the next one starts, which fixes the order of both `answers`
    // and `errors`.
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 2; }));
    EXPECT_TRUE(errors.empty()) << "the silent fetch logs nothing";
    manager.LoadHttpAsset(server.mainUrl() + "missing.txt", 2, record);
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 3; }));
    manager.LoadKeyFile(server.mainUrl() + "missing.txt", 2, true, record);
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 4; }));
    EXPECT_EQ(answers, (std::vector<std::string>{"hello", "none", "none", "none"}));
    // Three fetches of the missing file failed but two logged: LoadHttpAsset first, then
    // LoadKeyFile with its own backup-host message.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("download error:"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("BakHost Download Error:"), std::string::npos) << errors[1];

    std::vector<std::optional<std::string>> banks;
    // The bank is still only on the server, so this first call has to download it and answers
    // after some engine steps. The second call below is checked without any stepping.
    manager.GetBankPath("sound/bank.ab", [&](const std::optional<std::string>& where) { banks.push_back(where); });
    ASSERT_TRUE(StepUntil([&] { return banks.size() == 1; }));
    ASSERT_TRUE(banks[0]);
    EXPECT_EQ(*banks[0], data.str() + "out/Android/sound/bank.ab");
    manager.GetBankPath("sound/bank.ab", [&](const std::optional<std::string>& where) { banks.push_back(where); });
    EXPECT_EQ(banks.size(), 2u) << "a downloaded bank answers at once";

    std::vector<std::optional<std::string>> posts;
    manager.FormPost(server.mainUrl() + "form", {{"a", "1"}}, [&](const std::optional<std::string>& text) {
        posts.push_back(text);
    });
    ASSERT_TRUE(StepUntil([&] { return posts.size() == 1; }));
    // A refused request still calls back, once, with an empty optional instead of text.
    EXPECT_FALSE(posts[0]) << "the content server refuses a POST";
}

}  // namespace
}  // namespace moon
