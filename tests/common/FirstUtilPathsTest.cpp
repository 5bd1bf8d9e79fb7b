#include <filesystem>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "LauncherTest.h"

namespace moon {
namespace {

namespace fs = std::filesystem;

class FirstUtilPathsTest : public test::LauncherTest {
protected:
    // The "out/" is joined straight on, so dir.str() has to end with a slash.
    std::string Out() const { return dir.str() + "out/"; }
};

// The span borrows the text without copying it, so the text must outlive the call that uses the
// span.
std::span<const std::uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST_F(FirstUtilPathsTest, DirectoriesAndRootsFollowTheEnginePaths) {
    EXPECT_EQ(FirstUtil::OutDir(), Out());
    EXPECT_EQ(FirstUtil::OutTmpPath(), dir.str() + "out_tmp/");
    EXPECT_EQ(FirstUtil::GetStreamingAssetsPathNoTarget(), "jar:file:///data/app/com.moonframe.client/base.apk!/assets/");
    EXPECT_EQ(FirstUtil::StreamingAssetsPath(), "jar:file:///data/app/com.moonframe.client/base.apk!/assets/Android/");
    EXPECT_EQ(FirstUtil::GetFixPath("/sd/out/a.txt"), "file:////sd/out/a.txt");

    Paths::SetApplicationDataPath("/opt/game.zip");
    EXPECT_EQ(FirstUtil::StreamingAssetsPath(), "jar:file:///opt/game.zip!/assets/Android/");
    dir.Write("build-config.json", R"({"platform":"iOS"})");
    // The override is looked for in the directory of the given file, hence the config written next
    // to game.zip. It changes the platform folder at the end of StreamingAssetsPath from Android
    // to iOS and leaves the address without a target alone.
    ASSERT_TRUE(BuildConfig::LoadOverrideBeside(dir.path() / "game.zip"));
    EXPECT_EQ(FirstUtil::StreamingAssetsPath(), "jar:file:///opt/game.zip!/assets/iOS/");
    EXPECT_EQ(FirstUtil::GetStreamingAssetsPathNoTarget(), "jar:file:///opt/game.zip!/assets/");
}

TEST_F(FirstUtilPathsTest, GetPathAnswersTheOutFileOnlyWhenListedAndOnDisk) {
    FirstUtil::platform = "Android";
    const std::string packed = FirstUtil::StreamingAssetsPath() + "firstui/loadingview.ab";
    bool isLocal = false;

    EXPECT_EQ(FirstUtil::GetPath("firstui/loadingview", isLocal), packed) << "no downloaded list";
    EXPECT_TRUE(isLocal);

    // The list names a bundle by platform folder, name and ".ab", which is why platform is set
    // before the first lookup. Being listed is not enough: until the file is on disk the packed
    // address is still answered.
    FirstResource::InitSdFileList("Android/firstui/loadingview.ab\t1a2b\t3\n");
    EXPECT_EQ(FirstUtil::GetPath("firstui/loadingview", isLocal), packed) << "listed, missing on disk";
    EXPECT_TRUE(isLocal);

    dir.Write("out/Android/firstui/loadingview.ab", "bundle");
    EXPECT_EQ(FirstUtil::GetPath("firstui/loadingview", isLocal),
              "file:///" + Out() + "Android" + "/" + "firstui/loadingview" + ".ab");
    EXPECT_FALSE(isLocal);

    // The opposite half of the rule: this bundle is on disk but absent from the list, so the
    // packed copy wins again.
    dir.Write("out/Android/lib/ttffont/gamefont.ab", "bundle");
    EXPECT_EQ(FirstUtil::GetPath("lib/ttffont/gamefont", isLocal),
              FirstUtil::StreamingAssetsPath() + "lib/ttffont/gamefont.ab")
        << "on disk, not listed";
    EXPECT_TRUE(isLocal);
}

TEST_F(FirstUtilPathsTest, PackedAddressesTakeTheReplacementName) {
    // The key is the path below the asset root, with ".ab" but without the platform folder. The
    // replacement takes the place of that whole path, so the "firstui/" folder vanishes from the
    // address too.
    FirstResource::ResReplaceDic.Set("firstui/loadingview.ab", "a91f.ab");
    FirstResource::ResReplaceDic.Set("version.txt", "v0.txt");
    bool isLocal = false;
    EXPECT_EQ(FirstUtil::GetPath("firstui/loadingview", isLocal), FirstUtil::StreamingAssetsPath() + "a91f.ab");
    EXPECT_EQ(FirstUtil::GetPathNoTarget("version.txt", isLocal), FirstUtil::GetStreamingAssetsPathNoTarget() + "v0.txt");
    EXPECT_EQ(FirstUtil::GetStreamingAssetsPathNoTarget("version.txt"),
              FirstUtil::GetStreamingAssetsPathNoTarget() + "v0.txt");
    // A name without an entry in the dictionary is kept as it is.
    EXPECT_EQ(FirstUtil::GetStreamingAssetsPathNoTargetReplace("gameDefine.txt"),
              FirstUtil::GetStreamingAssetsPathNoTarget() + "gameDefine.txt");
    EXPECT_EQ(FirstUtil::GetStreamingAssetsPathTargetReplace("firstui/loadingview.ab"),
              FirstUtil::StreamingAssetsPath() + "a91f.ab");
}

TEST_F(FirstUtilPathsTest, PlainFilesComeFromTheOutDirWhenItHoldsThem) {
    bool isLocal = false;
    EXPECT_EQ(FirstUtil::GetPathNoTarget("version.txt", isLocal),
              FirstUtil::GetStreamingAssetsPathNoTarget() + "version.txt");
    EXPECT_TRUE(isLocal);
    EXPECT_FALSE(FirstUtil::isFileExists("version.txt"));

    // Unlike bundles, plain files need no entry in the downloaded list: being in the out dir is
    // enough to switch the answer.
    dir.Write("out/version.txt", "version=1");
    EXPECT_EQ(FirstUtil::GetPathNoTarget("version.txt", isLocal), "file:///" + Out() + "version.txt");
    EXPECT_FALSE(isLocal);
    EXPECT_TRUE(FirstUtil::isFileExists("version.txt"));
    fs::create_directories(Out() + "Langs");
    EXPECT_FALSE(FirstUtil::isFileExists("Langs")) << "a directory is not a file";
}

TEST_F(FirstUtilPathsTest, NamesThatClimbOutAreNeverLookedUpOutside) {
    FirstUtil::platform = "Android";
    // The file lies right beside the out dir, so a lookup that followed "../secret.txt" would find
    // a real file and the checks below would fail.
    dir.Write("secret.txt", "not content");
    dir.Write("out/Android/x.ab", "bundle");
    FirstResource::InitSdFileList("Android/../secret.txt\t1\t1\nAndroid/x.ab\t1\t1\n");
    const char* names[] = {"../secret.txt", "Langs/../../secret.txt", "..\\secret.txt", "/etc/hostname", "..",
                           "C:/x.txt"};
    for (const char* name : names) {
        // Lines of earlier names must go first: the name ".." also occurs inside the messages for
        // "../secret.txt", so an old line could satisfy the check.
        ClearLines();
        bool isLocal = false;
        EXPECT_EQ(FirstUtil::GetPathNoTarget(name, isLocal), FirstUtil::GetStreamingAssetsPathNoTarget() + name) << name;
        EXPECT_TRUE(isLocal) << name;
        EXPECT_FALSE(FirstUtil::isFileExists(name)) << name;
        EXPECT_TRUE(HasLine(ConsoleKind::Error, name)) << name;
    }
    bool isLocal = false;
    EXPECT_EQ(FirstUtil::GetPath("../secret", isLocal), FirstUtil::StreamingAssetsPath() + "../secret.ab");
    EXPECT_TRUE(isLocal);
    // This name would lead back to Android/x.ab, which is inside the out dir, listed and on disk.
    // It is refused all the same, because a ".." step in the name is enough.
    EXPECT_EQ(FirstUtil::GetPath("sub/../x", isLocal), FirstUtil::StreamingAssetsPath() + "sub/../x.ab");
    EXPECT_TRUE(isLocal);
    EXPECT_TRUE(HasLine(ConsoleKind::Error, "sub/../x"));
    EXPECT_EQ(FirstUtil::GetPath("x", isLocal), "file:///" + Out() + "Android/x.ab");
    EXPECT_FALSE(isLocal) << "an ordinary name still resolves";
}

TEST_F(FirstUtilPathsTest, WriteAllBytesWritesAndLogsOrLogsTheFailure) {
    ASSERT_TRUE(FirstUtil::CreateFileDirectory(Out() + "Android/ui/panel.ab"));
    std::string path = Out() + "Android/ui/panel.ab";
    const std::string_view binary("by\0tes", 6);
    EXPECT_TRUE(FirstUtil::WriteAllBytes(path, BytesOf(binary)));
    EXPECT_EQ(dir.Read("out/Android/ui/panel.ab"), binary);
    EXPECT_TRUE(HasLine(ConsoleKind::Log, "WriteBuff: " + path + " ok!"));
    EXPECT_TRUE(FirstUtil::WriteAllBytes(path, {}));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(dir.Read("out/Android/ui/panel.ab"), "");

    EXPECT_FALSE(FirstUtil::WriteAllBytes(Out() + "missing/dir/file.ab", BytesOf("x")));
    EXPECT_TRUE(HasLine(ConsoleKind::Exception, "missing/dir/file.ab"));

    EXPECT_FALSE(FirstUtil::WriteAllBytes(Out() + "../escaped.txt", BytesOf("x")));
    EXPECT_FALSE(fs::exists(dir.path() / "escaped.txt"));
    EXPECT_TRUE(HasLine(ConsoleKind::Exception, "escaped.txt"));
}

TEST_F(FirstUtilPathsTest, CreateDirectoryMakesParentsAndReportsFailures) {
    ASSERT_TRUE(FirstUtil::CreateDirectory(Out() + "a/b/c"));
    EXPECT_TRUE(fs::is_directory(Out() + "a/b/c"));
    EXPECT_TRUE(FirstUtil::CreateDirectory(Out() + "a/b/c")) << "an existing directory is fine";
    // A name without a directory part leaves nothing to create, which counts as success.
    EXPECT_TRUE(FirstUtil::CreateFileDirectory("file-without-directory.txt"));

    // A plain file stands where a parent directory is needed, so creation must fail, and the error
    // text has to name the path.
    dir.Write("out/plain-file", "x");
    auto refused = FirstUtil::CreateDirectory(Out() + "plain-file/sub");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("plain-file/sub"), std::string::npos) << refused.error();
}

// Keeps the completion callback instead of running it, so a test can look at the state between the
// start and the end of a release.
class RecordingRelease final : public ReleaseService {
public:
    void Release(std::function<void()> done) override { pending = std::move(done); }
    std::function<void()> pending;
};

class FirstUtilExitTest : public FirstUtilPathsTest {
protected:
    void SetUp() override {
        FirstUtilPathsTest::SetUp();
        // The handler holds a pointer to this fixture, so it must not be called once the fixture
        // is gone.
        Application::SetQuitHandler([this](int code) { quitCode = code; });
        dir.Write("out/filelist.txt", "Android/a.ab\t1\t1\n");
        dir.Write("out/Android/a.ab", "bundle");
    }
    // Empty means that no quit has happened, which a plain int could not tell from quitting with
    // code 0.
    std::optional<int> quitCode;
};

TEST_F(FirstUtilExitTest, ExitAppRemovesTheOutDirWhenAskedAndQuits) {
    FirstUtil::ExitApp(false);
    EXPECT_EQ(quitCode, 0);
    EXPECT_TRUE(fs::exists(Out() + "Android/a.ab"));

    // Without this reset the 0 of the previous exit would satisfy the next check even if ExitApp
    // did not quit.
    quitCode.reset();
    FirstUtil::ExitApp(true);
    EXPECT_EQ(quitCode, 0);
    EXPECT_FALSE(fs::exists(Out()));
    EXPECT_TRUE(fs::exists(dir.path())) << "only the out dir goes";

    quitCode.reset();
    FirstUtil::ExitApp(true);
    EXPECT_EQ(quitCode, 0) << "no out dir to remove is no obstacle";
}

TEST_F(FirstUtilExitTest, WithoutAPersistentPathNothingIsDeleted) {
    // With no persistent path there is no out dir to work on. ExitApp logs an error for the
    // requested removal and still quits with 0.
    Paths::SetPersistentDataPath("");
    FirstUtil::ExitApp(true);
    EXPECT_EQ(quitCode, 0);
    EXPECT_TRUE(HasLine(ConsoleKind::Error, "ExitApp"));
}

TEST_F(FirstUtilExitTest, ReleaseAndExitWaitsForTheReleaseToFinish) {
    auto release = std::make_shared<RecordingRelease>();
    FirstUtil::SetReleaseService(release);
    FirstUtil::ReleaseAndExit(true);
    // Until the release reports its end, nothing quits. Running the kept callback then does both
    // steps, which shows that the delete flag given to ReleaseAndExit is carried along to the
    // exit.
    EXPECT_FALSE(quitCode);
    ASSERT_TRUE(release->pending);
    release->pending();
    EXPECT_EQ(quitCode, 0);
    EXPECT_FALSE(fs::exists(Out()));
}

TEST_F(FirstUtilExitTest, ReleaseAndExitWithoutAReleaseServiceExitsAtOnce) {
    // With no service set there is nothing to wait for, so the quit code is there as soon as the
    // call returns.
    FirstUtil::ReleaseAndExit(false);
    EXPECT_EQ(quitCode, 0);
    EXPECT_TRUE(fs::exists(Out()));
}

}  // namespace
}  // namespace moon
