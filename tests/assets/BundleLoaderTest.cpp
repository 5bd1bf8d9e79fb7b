// The bundle loader against bundles the builder writes into a temp out dir, and a
// content server on 127.0.0.1 for bundles that exist only on the server: joins, the
// five slots and their queue, dependencies, uses and unloading, verified downloads
// with their retries, and callbacks whose caller has gone.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/AssetBindings.h"
#include "assets/ResourceManager.h"
#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "common/GameDefine.h"
#include "content-server/ContentServer.h"
#include "engine/AssetBundleBuilder.h"
#include "engine/Engine.h"
#include "engine/Paths.h"
#include "engine/SceneObject.h"
#include "lua/LuaEnv.h"
#include "support/StepUntilDone.h"
#include "support/TempDir.h"
#include "telemetry/RecordMsg.h"

namespace moon {
namespace {

// What one callback saw: the asset's or bundle's name ("-" for nothing) and the path.
struct Answer {
    std::string object;
    std::string path;
    // Lets whole vectors of answers be compared with EXPECT_EQ, so one check covers their number,
    // order and contents.
    friend bool operator==(const Answer&, const Answer&) = default;
};

// The asset is looked at first, so a record holding both an asset and its bundle reads as the
// asset. A text asset "panel" gives "asset panel".
std::string Describe(const LoadedObject& object) {
    if (object.asset) return "asset " + object.asset->name();
    if (object.bundle) return "bundle";
    return "-";
}

// Each test builds small real bundles with Bundle, passes their list lines to Start as downloaded
// or server-only, and calls LoadAsset with a Record callback. The loads make progress as the
// engine is stepped, so what is checked before the first StepUntil is the state straight after the
// calls, and what follows it is the settled result. The manager's dictionaries and counters are
// static or belong to one shared instance, so TearDown resets them.
class BundleLoaderTest : public testing::Test {
protected:
    void SetUp() override {
        Paths::SetPersistentDataPath(data.str());
        ASSERT_TRUE(server.Start());
        GameDefine::LoadRootPath = server.mainUrl();
        FirstUtil::LoadRootPathBakHost = server.backupUrl();
    }
    void TearDown() override {
        // These statics outlive the fixture. A leftover dictionary entry, use count or occupied
        // load slot would change what the next test sees.
        ResourceManager::Reset();
        FirstUtil::Reset();
        FirstResource::Reset();
        RecordMsg::Reset();
        GameDefine::LoadRootPath.clear();
    }

    // A bundle holding a text asset named after the bundle's file, written where the
    // downloaded list says (`onServer`: in the server's root instead); answers its list line.
    std::string Bundle(const std::string& bundlePath, bool onServer = false) {
        AssetBundleBuilder builder;
        // Takes the part after the last slash: "ui/panel.ab" gives "panel.ab". Without a slash,
        // find_last_of returns npos and adding 1 wraps to 0, so "b0.ab" is kept whole. The next
        // line cuts at the first dot, leaving "panel" or "b0".
        std::string name = bundlePath.substr(bundlePath.find_last_of('/') + 1);
        name = name.substr(0, name.find('.'));
        // EXPECT is used because the ASSERT macros return without a value, which a function that
        // returns a string cannot do.
        EXPECT_TRUE(builder.AddText(name, "text of " + bundlePath));
        auto bytes = builder.Write();
        EXPECT_TRUE(bytes) << bytes.error();
        std::string key = "Android/" + bundlePath;
        if (onServer) {
            // Nothing is written to the out dir in this case, so the loader has to download the
            // bundle before it can open it.
            root.Write(key, AsText(*bytes));
        } else {
            data.Write("out/" + key, AsText(*bytes));
        }
        // The checksum is taken from the very bytes written above, so a download that arrives
        // intact passes the check. The size column is a fixed 1.
        return key + "\t" + FirstUtil::Crc32(AsText(*bytes)) + "\t1\n";
    }

    // Merges the lists and sets the manifest; bundles with dependencies are listed in it.
    ResourceManager& Start(const std::string& downloaded, const std::string& server,
                           const std::vector<ManifestBundle>& manifest = {}) {
        FileDicPtr sd, ser;
        FirstResource::_ReadFileList(sd, downloaded);
        FirstResource::_ReadFileList(ser, server);
        ResourceManager& manager = *ResourceManager::Instance();
        // The merge's own start-up tasks find no package here; what they log is not the point.
        manager.InitFileDic(nullptr, sd.get(), ser.get(), nullptr);
        // Without a manifest argument abDepenceInfos is left as InitFileDic left it. Otherwise the
        // manifest is packed into a bundle in memory and read back by name, so no file is needed
        // for it.
        if (!manifest.empty()) {
            AssetBundleBuilder builder;
            EXPECT_TRUE(builder.AddManifest("AssetBundleManifest", manifest));
            auto opened = AssetBundle::LoadFromMemory(*builder.Write());
            manager.abDepenceInfos = (*opened)->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
        }
        return manager;
    }

    // The callback holds a reference to the vector, so `answers` must live until the load has
    // answered. A missing path is stored as "(none)", which keeps it apart from an empty one.
    LoadAssetFinish Record(std::vector<Answer>& answers) {
        return LoadAssetFinish([&answers](const LoadedObject& object, const std::optional<std::string>& path) {
            answers.push_back({Describe(object), path.value_or("(none)")});
        });
    }

    bool StepUntil(const std::function<bool()>& done) { return test::StepUntil(engine, done); }

    test::TempDir data, root;
    // Needs `root` to exist already, so it must stay below it.
    tools::ContentServer server{{.root = root.path()}};
    Engine engine;
};

TEST_F(BundleLoaderTest, RequestsForOneBundleShareOneLoad) {
    ResourceManager& manager = Start(Bundle("ui/panel.ab"), "");
    std::vector<Answer> answers;
    // The last argument picks the kind of answer: 0 asks for the main asset, 1 for the bundle
    // itself. Both paths here lead to the key "ui/panel.ab", because case is lowered and the
    // extension, or the lack of one, is replaced by ".ab".
    manager.LoadAsset("UI/panel.prefab", Record(answers), 0);
    manager.LoadAsset("ui/panel", Record(answers), 1);
    // The second request joined the load under way instead of taking a slot of its own.
    EXPECT_EQ(ResourceManager::currentLoadNum, 1);
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 2; }));
    std::vector<Answer> expected = {{"asset panel", "UI/panel.prefab"}, {"asset panel", "UI/panel.prefab"}};
    EXPECT_EQ(answers, expected) << "both get the first record's object and path";
    // Uses are counted per request, not per load, so the one shared load leaves a count of 2.
    EXPECT_EQ(manager.resUseNum.at("ui/panel.ab"), 2);
    EXPECT_EQ(ResourceManager::currentLoadNum, 0);
}

TEST_F(BundleLoaderTest, AStoredBundleOrAssetAnswersEitherType) {
    ResourceManager& manager = Start(Bundle("ui/atlas.ab") + Bundle("ui/icon.ab"), "");
    std::vector<Answer> answers;
    // The two are loaded in different ways on purpose: atlas is kept as a bundle and icon as its
    // main asset, so the second round can ask each for the other kind.
    manager.LoadAsset("ui/atlas", Record(answers), 1);
    manager.LoadAsset("ui/icon", Record(answers), 0);
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 2; }));
    // Removes the first round, so the comparison below covers just the two repeated calls, after
    // which the engine is not stepped.
    answers.clear();
    manager.LoadAsset("ui/atlas", Record(answers), 0);  // stored as a bundle: its asset of that name
    manager.LoadAsset("ui/icon", Record(answers), 1);   // stored as its main asset: that asset
    std::vector<Answer> expected = {{"asset atlas", "ui/atlas"}, {"asset icon", "ui/icon"}};
    EXPECT_EQ(answers, expected) << "answered before LoadAsset returns";
}

TEST_F(BundleLoaderTest, FiveLoadsRunAndTheSixthWaitsForAFreeSlot) {
    std::string list;
    for (int i = 0; i < 6; ++i) list += Bundle("b" + std::to_string(i) + ".ab");
    ResourceManager& manager = Start(list, "");
    std::vector<Answer> answers;
    for (int i = 0; i < 6; ++i) manager.LoadAsset("b" + std::to_string(i), Record(answers), 1);
    // Nothing has been stepped yet: b0 to b4 hold the five slots and b5 waits, listed under the
    // path as requested, without ".ab".
    EXPECT_EQ(ResourceManager::currentLoadNum, 5);
    EXPECT_EQ(manager.LoadWaitingList, (std::vector<std::string>{"b5"}));
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 6; }));
    EXPECT_TRUE(manager.LoadWaitingList.empty());
    // Each finished load must give back its slot, the queued one included, or later loads would
    // find fewer than five.
    EXPECT_EQ(ResourceManager::currentLoadNum, 0);
}

TEST_F(BundleLoaderTest, DependenciesLoadFirstAndAFailedOneStillAdmitsTheMain) {
    std::string list = Bundle("ui/main.ab") + Bundle("common/a.ab") + Bundle("common/b.ab");
    list += "Android/common/broken.ab\tdeadbeef\t1\n";
    // The file is listed and present but its contents are no bundle, so this dependency cannot be
    // opened.
    data.Write("out/Android/common/broken.ab", "not a bundle");
    ResourceManager& manager = Start(list, "",
                                     {{"ui/main.ab", {"common/a.ab", "common/b.ab", "common/broken.ab"}},
                                      {"common/a.ab", {}},
                                      {"common/b.ab", {}},
                                      {"common/broken.ab", {}}});
    std::vector<Answer> answers;
    manager.LoadAsset("ui/main", Record(answers), 1);
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], (Answer{"bundle", "ui/main"}));
    for (const char* loaded : {"ui/main.ab", "common/a.ab", "common/b.ab"}) {
        EXPECT_TRUE(manager.haveLoadDic.contains(loaded)) << loaded;
    }
    EXPECT_FALSE(manager.haveLoadDic.contains("common/broken.ab"));
    // The dictionary points from a dependency to the bundles that need it, the reverse of the
    // manifest. This is what tells an unload whether a dependency is still wanted.
    EXPECT_EQ(manager.depenceDic.at("common/a.ab"), (std::vector<std::string>{"ui/main.ab"}));
    EXPECT_FALSE(manager.resUseNum.contains("common/a.ab")) << "dependencies get no uses";
}

TEST_F(BundleLoaderTest, UnloadingReleasesWhatNothingElseNeedsButNeverAShader) {
    // ui/one needs shared and only, while ui/two needs just shared. Releasing ui/one should
    // therefore take common/only with it and leave common/shared.
    std::string list = Bundle("ui/one.ab") + Bundle("ui/two.ab") + Bundle("common/shared.ab") +
                       Bundle("common/only.ab") + Bundle("shader/ui/ui-default-gray.ab");
    ResourceManager& manager = Start(list, "",
                                     {{"ui/one.ab", {"common/shared.ab", "common/only.ab"}},
                                      {"ui/two.ab", {"common/shared.ab"}},
                                      {"common/shared.ab", {}},
                                      {"common/only.ab", {}},
                                      {"shader/ui/ui-default-gray.ab", {}}});
    std::vector<Answer> answers;
    manager.LoadAsset("ui/one", Record(answers), 1);
    manager.LoadAsset("ui/two", Record(answers), 1);
    manager.LoadAsset("shader/ui/ui-default-gray.ab", Record(answers), 1);
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 3; }));
    // The bundle is already stored, so this call starts no load but raises the use count of ui/one
    // from 1 to 2.
    manager.LoadAsset("ui/one", Record(answers), 1);  // a second use
    std::shared_ptr<AssetBundle> one = manager.haveLoadDic.at("ui/one.ab").bundle;
    // The local `one` keeps the object itself alive, so a handle that turns false below shows that
    // the bundle was unloaded, not merely that its last pointer went away.
    Handle<AssetBundle> watched(one.get());

    manager.UnloadAsset("ui/one");
    EXPECT_TRUE(manager.haveLoadDic.contains("ui/one.ab")) << "one use is left";
    // The count goes from 1 to 0, and that is when the record goes and the dependencies are looked
    // at.
    manager.UnloadAsset("ui/one");
    EXPECT_FALSE(manager.haveLoadDic.contains("ui/one.ab"));
    EXPECT_FALSE(watched) << "the bundle was unloaded";
    EXPECT_FALSE(manager.haveLoadDic.contains("common/only.ab"));
    EXPECT_TRUE(manager.haveLoadDic.contains("common/shared.ab")) << "ui/two still needs it";
    // The use entry stays behind with the value 0 although the bundle's record is gone, so at()
    // still finds it.
    EXPECT_EQ(manager.resUseNum.at("ui/one.ab"), 0);

    // The start-up's common loads hold a use of the gray shader too; unloading takes one
    // use away and never the bundle.
    int shaderUses = manager.resUseNum.at("shader/ui/ui-default-gray.ab");
    // One call more than there are uses: with 2 uses the count runs 2, 1, 0, 0. It must stop at
    // zero and not go negative.
    for (int i = 0; i < shaderUses + 1; ++i) manager.UnloadAsset("shader/ui/ui-default-gray.ab");
    EXPECT_TRUE(manager.haveLoadDic.contains("shader/ui/ui-default-gray.ab"));
    EXPECT_EQ(manager.resUseNum.at("shader/ui/ui-default-gray.ab"), 0);
}

TEST_F(BundleLoaderTest, AServerOnlyBundleIsDownloadedCheckedAndWrittenToTheOutDir) {
    ResourceManager& manager = Start("", Bundle("ui/new.ab", true));
    std::vector<Answer> answers;
    manager.LoadAsset("ui/new", Record(answers), 0);
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], (Answer{"asset new", "ui/new"}));
    EXPECT_EQ(data.Read("out/Android/ui/new.ab"), root.Read("Android/ui/new.ab"));
    EXPECT_FALSE(ResourceManager::serverFileDic.contains("ui/new.ab"));
    std::string crc = FirstUtil::Crc32(root.Read("Android/ui/new.ab"));
    EXPECT_EQ(ResourceManager::sdFileDic.at("ui/new.ab"), crc);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "Android/ui/new.ab");
    EXPECT_EQ(server.requests()[0].query, crc) << "the first attempt carries the checksum as its version";
    // The out dir's list names it from the quit on, so the next start has it on disk.
    EXPECT_FALSE(std::filesystem::exists(data.path() / "out/filelist.txt"));
    engine.Quit();
    EXPECT_EQ(data.Read("out/filelist.txt"), "Android/ui/new.ab\t" + crc + "\t1\n");
}

TEST_F(BundleLoaderTest, ADownloadThatKeepsFailingEndsWithNothingAfterTheFourthAttempt) {
    // The fault covers the backup host too, so the fourth attempt fails like the other three.
    server.AddFault({.kind = tools::FaultKind::CorruptBytes, .pattern = "*"});
    ResourceManager& manager = Start("", Bundle("ui/new.ab", true));
    std::vector<Answer> answers;
    manager.LoadAsset("ui/new", Record(answers), 0);
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 1; }));
    // The caller is still answered when the download is given up, with no object but with the path
    // it asked for.
    EXPECT_EQ(answers[0], (Answer{"-", "ui/new"}));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].prefix, tools::ContentPrefix::Main);
    EXPECT_EQ(requests[1].prefix, tools::ContentPrefix::Main);
    EXPECT_EQ(requests[2].prefix, tools::ContentPrefix::Main);
    EXPECT_EQ(requests[3].prefix, tools::ContentPrefix::Backup) << "the fourth attempt goes to the backup host";
    EXPECT_FALSE(manager.loadWebFailDic.contains("ui/new.ab"));
    // A load that failed for good must free its slot as a finished one does, or it would hold back
    // the waiting list.
    EXPECT_EQ(ResourceManager::currentLoadNum, 0);
}

TEST_F(BundleLoaderTest, AMainAssetThatIsMissingLeavesTheReleasedBundle) {
    ResourceManager& manager = Start(Bundle("ui/hall.ab"), "");
    std::vector<Answer> answers;
    // The bundle is found because its key is lowered to "ui/hall.ab", but the asset name keeps the
    // caller's spelling, "Hall", and matches nothing. The answer falls back to the bundle although
    // the main asset was asked for.
    manager.LoadAsset("ui/Hall", Record(answers), 0);  // the bundle's asset is "hall", not "Hall"
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], (Answer{"bundle", "ui/Hall"}));
    EXPECT_TRUE(manager.haveLoadDic.at("ui/hall.ab").bundle->unloaded()) << "released all the same";
}

TEST_F(BundleLoaderTest, ALoadFinishingAfterTheCallbacksWereClearedCallsNoOne) {
    ResourceManager& manager = Start(Bundle("ui/late.ab"), "");
    std::vector<Answer> answers;
    manager.LoadAsset("ui/late", Record(answers), 1);
    // Called with the load still under way: the waiting callbacks are dropped, but the load itself
    // is not cancelled.
    manager.ClearLuaCallBack();
    // No callback will report the end, so the test watches for the finished bundle's record
    // instead.
    ASSERT_TRUE(StepUntil([&] { return manager.haveLoadDic.contains("ui/late.ab"); }));
    EXPECT_TRUE(answers.empty());
}

TEST_F(BundleLoaderTest, SeveralPathsAnswerOnceAtTheEndAndEachWhenAsked) {
    ResourceManager& manager = Start(Bundle("a.ab") + Bundle("b.ab"), "");
    std::vector<Answer> all, each;
    // The last argument selects the reporting. With false there is one closing answer that has
    // neither object nor path; with true each path answers as well, and the closing answer still
    // follows.
    manager.LoadMultAssets({"a", "b"}, Record(all), 1, false);
    manager.LoadMultAssets({"a", "nowhere"}, Record(each), 1, true);
    ASSERT_TRUE(StepUntil([&] { return all.size() == 1 && each.size() == 3; }));
    EXPECT_EQ(all, (std::vector<Answer>{{"-", "(none)"}}));
    // "nowhere" comes before "a", though it was listed second: it has nothing to load and fails at
    // once, while "a" needs engine steps. The closing answer is last.
    EXPECT_EQ(each, (std::vector<Answer>{{"-", "nowhere"}, {"bundle", "a"}, {"-", "(none)"}}));
}

TEST_F(BundleLoaderTest, LookupsOfWhatIsLoaded) {
    ResourceManager& manager = Start(Bundle("ui/icon.ab"), "");
    EXPECT_FALSE(manager.LoadExistsAsset("ui/icon", false));
    std::vector<Answer> answers;
    manager.LoadAsset("ui/icon", Record(answers), 1);
    EXPECT_FALSE(manager.LoadExistsAsset("ui/icon", false)) << "still loading";
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 1; }));
    EXPECT_TRUE(manager.LoadExistsAsset("ui/icon", false).bundle);
    // With a kind given, the asset is looked up inside the stored bundle by the path's last part,
    // "icon". The call above, without a kind, gets the bundle itself.
    EXPECT_EQ(manager.LoadExistsAsset("ui/icon", false, AssetKind::Text).asset->name(), "icon");
    // The name matches but the kind does not, and that counts as not found.
    EXPECT_FALSE(manager.LoadExistsAsset("ui/icon", false, AssetKind::Texture));
    // Two paths are registered, so the total is 2. Only ui/icon is loaded, which is why the
    // progress below is 1.
    EXPECT_EQ(manager.InitProgressPaths({"ui/icon", "ui/other"}, 1), 2);
    EXPECT_EQ(manager.GetCurrProgress(), 1);
}

TEST_F(BundleLoaderTest, ScriptsLoadThroughTheBindings) {
    Start(Bundle("ui/hello.ab"), "");
    LuaEnv env;
    BindAssets(env);
    // The script collects its results in a global table, and Answers() joins them into one string
    // that the C++ side can poll between engine steps.
    ASSERT_TRUE(env.DoString(R"(
        answers = {}
        local manager = moon.ResourceManager.Instance
        manager:LoadAsset("ui/hello", function(object, path)
            answers[#answers + 1] = path .. "=" .. object.text
        end, 0)
        manager:LoadAsset("nowhere", function(object, path)
            answers[#answers + 1] = path .. "=" .. tostring(object)
        end, 0)
        function Answers() return table.concat(answers, ", ") end)",
                             "test"));
    auto answers = env.Global<std::string()>("Answers");
    // Waits for the hello entry in particular, because the answer for "nowhere" arrives sooner and
    // would end a wait for any text too early.
    ASSERT_TRUE(StepUntil([&] { return answers().find("hello=") != std::string::npos; }));
    EXPECT_EQ(answers(), "nowhere=nil, ui/hello=text of ui/hello.ab");
    // Reads the manager's dictionary from a script. A failed assert raises a Lua error, which
    // DoString hands back, so its text can be shown on failure.
    auto loaded = env.DoString("assert(moon.ResourceManager.Instance.haveLoadDic['ui/hello.ab'].name == 'hello')", "test");
    EXPECT_TRUE(loaded) << loaded.error().Full();
}

// A script's callback that destroys the manager answering it: the loads still queued
// behind the one that answered find the manager gone, never freed memory.
TEST_F(BundleLoaderTest, ACallbackThatDestroysTheManagerEndsItsLoads) {
    std::string list;
    for (int i = 0; i < 7; ++i) list += Bundle("ui/b" + std::to_string(i) + ".ab");
    Start(list, "");
    LuaEnv env;
    BindAssets(env);
    ASSERT_TRUE(env.DoString(R"(
        answers = 0
        local manager = moon.ResourceManager.Instance
        for i = 0, 6 do
            manager:LoadAsset("ui/b" .. i, function()
                answers = answers + 1
                moon.Object.DestroyImmediate(moon.SceneObject.Find("Singleton ResourceManager"))
            end, 0)
        end)",
                             "test"));
    ASSERT_TRUE(StepUntil([] { return !ResourceManager::Exists(); }));
    for (int frame = 0; frame < 10; ++frame) engine.Step(0.02);
    auto answered = env.DoString("assert(answers == 1, answers)", "test");
    EXPECT_TRUE(answered) << answered.error().Full() << ": the loads stopped with the manager";
}

TEST_F(BundleLoaderTest, ATemplateTakesItsPicturesFromTheLoadedBundles) {
    // 16 bytes are 2 * 2 pixels of 4 bytes each, all at 255.
    Texture2D emblem{2, 2, Bytes(16, 255)};
    AssetBundleBuilder shared;
    ASSERT_TRUE(shared.AddTexture("emblem", emblem));
    auto sharedBytes = shared.Write();
    data.Write("out/Android/common/shared.ab", AsText(*sharedBytes));
    AssetBundleBuilder village;
    // The template names its texture by bundle path and asset name and does not contain it, so the
    // shared bundle has to be loaded by the time the template is instantiated.
    ASSERT_TRUE(village.AddTemplate("square", R"({"name": "Square", "children": [{"name": "Sign", "rect": true,
        "components": [{"type": "RawImage", "fields": {"texture": {"bundle": "common/shared.ab", "asset": "emblem"}}}]}]})"));
    auto villageBytes = village.Write();
    data.Write("out/Android/ui/village.ab", AsText(*villageBytes));
    std::string list = "Android/common/shared.ab\t" + FirstUtil::Crc32(AsText(*sharedBytes)) + "\t1\n" +
                       "Android/ui/village.ab\t" + FirstUtil::Crc32(AsText(*villageBytes)) + "\t1\n";
    // The manifest makes village depend on shared. The script asks for village alone, and the
    // loader brings in the other one first.
    Start(list, "", {{"ui/village.ab", {"common/shared.ab"}}, {"common/shared.ab", {}}});
    LuaEnv env;
    BindAssets(env);
    ASSERT_TRUE(env.DoString(R"(
        moon.ResourceManager.Instance:LoadAsset("ui/village", function(bundle)
            local square = bundle:LoadAsset("square"):Instantiate(nil)
            built = square.name .. "/" .. square.transform:GetChild(0).sceneObject.name
        end, 1)
        function Built() return built or "" end)",
                             "test"));
    auto built = env.Global<std::string()>("Built");
    // Built() answers an empty string until the load callback has run and set the global, so a
    // non-empty result marks the end of the wait.
    ASSERT_TRUE(StepUntil([&] { return !built().empty(); }));
    EXPECT_EQ(built(), "Square/Sign");
    // The path lookup shows that the instantiated tree is part of the scene and is not just held
    // by the script.
    EXPECT_NE(SceneObject::Find("Square/Sign"), nullptr);
}

}  // namespace
}  // namespace moon
