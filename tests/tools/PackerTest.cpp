#include "packer/Packer.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zip.h>

#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "engine/Package.h"
#include "support/TempDir.h"

namespace moon::tools {
namespace {

namespace fs = std::filesystem;

std::string RandomBytes(std::size_t count, unsigned seed) {
    // A fixed seed gives the same bytes in each run, since the standard fixes the output of
    // mt19937. SourceTree objects built in different tests or cases therefore hold equal files.
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

std::string Crc(std::string_view bytes) { return FirstUtil::Crc32(bytes); }

// What a list says about one key. The defaulted comparison lets whole ListMaps be compared with
// EXPECT_EQ, checksum and size together.
struct Listed {
    std::string crc;
    int sizeKB = 0;
    bool operator==(const Listed&) const = default;
};
using ListMap = std::map<std::string, Listed>;

// A written list read back the way the launcher reads it.
ListMap ReadList(std::string_view text) {
    // FirstResource keeps the sizes in shared static state: _ReadFileList fills it and GetFileSize
    // reads it. The first Reset drops what an earlier list left; the second may run only after
    // keys, checksums and sizes are copied into list.
    FirstResource::Reset();
    FileDicPtr dic;
    FirstResource::_ReadFileList(dic, std::string(text));
    ListMap list;
    for (auto [key, crc] : *dic) list[std::string(key)] = {std::string(crc), FirstResource::GetFileSize(key)};
    FirstResource::Reset();
    return list;
}

std::set<std::string> Keys(const ListMap& list) {
    std::set<std::string> keys;
    for (const auto& [key, listed] : list) keys.insert(key);
    return keys;
}

// Every entry of a zip, name → bytes.
std::map<std::string, std::string> ReadPackage(const fs::path& file) {
    // A package that cannot be opened gives an empty map, and an unreadable entry is left out,
    // each with a recorded failure. Callers can then go on comparing without a check of their own.
    std::map<std::string, std::string> entries;
    auto package = Package::Open(file);
    EXPECT_TRUE(package) << (package ? "" : package.error());
    if (!package) return entries;
    for (const std::string& name : (*package)->Entries()) {
        auto bytes = (*package)->Read(name);
        EXPECT_TRUE(bytes) << name;
        if (bytes) entries[name] = std::string(AsText(*bytes));
    }
    return entries;
}

// Every entry's date as local broken-down time (zips store local dates).
std::vector<std::tm> EntryDates(const fs::path& file) {
    std::vector<std::tm> dates;
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
    EXPECT_NE(archive, nullptr) << file;
    if (!archive) return dates;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        EXPECT_EQ(zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat), 0);
        // libzip reads the stored date as local time to make a time_t, and localtime_r turns it
        // back, so the result is the stored date in whatever time zone the test runs.
        std::tm local{};
        localtime_r(&stat.mtime, &local);
        dates.push_back(local);
    }
    zip_discard(archive);
    return dates;
}

std::string ReadFile(const fs::path& file) {
    // A file that cannot be opened reads as an empty string and records no failure. Comparing the
    // result with text that is not empty therefore also proves that the file exists.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> FolderNames(const fs::path& folder) {
    // Direct children only, hidden ones included, so an exact comparison also finds leftover
    // temporary files. A missing folder makes directory_iterator throw.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The source every test starts from, below `base`/source.
struct SourceTree {
    std::map<std::string, std::string> files = {
        {"lua/lua_main.ab", "-- main script bundle"},
        {"lua/lua_ui.ab", RandomBytes(5000, 1)},
        {"ui/login.ab", RandomBytes(3000, 2)},
        {"ui/empty.bin", ""},
        {"ui/blank.ab", ""},
        {"maps/town.txt", std::string(1024, 't')},
        {"maps/field.txt", std::string(1025, 'f')},
        {"maps/one.txt", "1"},
    };
    // Sizes in kilobytes as the lists must give them.
    std::map<std::string, int> sizeKB = {
        {"lua/lua_main.ab", 1}, {"lua/lua_ui.ab", 5},  {"ui/login.ab", 3}, {"ui/empty.bin", 0},
        {"ui/blank.ab", 0},
        {"maps/town.txt", 1},   {"maps/field.txt", 2}, {"maps/one.txt", 1},
    };
    std::map<std::string, std::string> settings = {
        {"gameDefine.txt", "id=moonframe_test\nplatform=Android\n"},
        {"ConstDefine.txt", "packType=0\n"},
        {"FirstLang.txt", "1=开始\n"},
        {"Priority.txt", "lua/lua_ui.ab\n"},
        {"Langs/en/FirstLang.txt", "1=Start\n"},
        {"Loading/bg_loading.png", "\x89PNG\r\n\x1a\n" + RandomBytes(300, 3)},
        // A translated build's dictionary and a replacement picture, read from the package root.
        {"dict.dict", "开始\tStart\n"},
        {"replacePic/sword.png", "\x89PNG\r\n\x1a\n" + RandomBytes(200, 4)},
    };
    // Built-in resources: packed as they are, in no list, never on the server.
    std::map<std::string, std::string> resources = {
        {"maps/town.txt", "3,1,010"},
        {"npc/guard.template.json", R"({"name": "Guard"})"},
    };
    std::string checkList = "ctr=1\n";
    std::string manifest = R"({"version": "1.0.0", "packed": ["lua/**", "ui/*.ab", "maps/t*"],
                              "base": ["lua/*.ab"], "baseLittle": ["lua/lua_main.ab"]})";
    std::set<std::string> packed = {"lua/lua_main.ab", "lua/lua_ui.ab", "ui/blank.ab", "ui/login.ab",
                                    "maps/town.txt"};

    // Takes the fields as they are at the call, so a test that wants another manifest sets it
    // first. Nothing is deleted: other files already in the folder stay.
    void Write(const test::TempDir& dir) const {
        dir.Write("source/manifest.json", manifest);
        for (const auto& [path, bytes] : files) dir.Write("source/files/" + path, bytes);
        for (const auto& [name, bytes] : settings) dir.Write("source/settings/" + name, bytes);
        for (const auto& [path, bytes] : resources) dir.Write("source/resources/" + path, bytes);
        dir.Write("source/settings/check.txt", checkList);
    }
    // Builds the list that a right result must equal, for example "Android/maps/town.txt" with the
    // checksum of its bytes and 1 kilobyte. at() throws for a path the tree does not have, so a
    // typo in a test cannot pass as an empty file.
    ListMap Expected(const std::set<std::string>& paths, std::string_view platform = "Android") const {
        ListMap list;
        for (const std::string& path : paths) {
            list[std::string(platform) + "/" + path] = {Crc(files.at(path)), sizeKB.at(path)};
        }
        return list;
    }
};

class PackerTest : public testing::Test {
protected:
    void SetUp() override { FirstResource::Reset(); }
    void TearDown() override { FirstResource::Reset(); }

    // Records a failed pack and hands back an empty report instead of ending the test. Callers
    // that go on to use report.package or report.server therefore assert first that it is set.
    PackReport PackOk(const PackOptions& options) {
        auto report = Pack(options);
        EXPECT_TRUE(report) << (report ? "" : report.error());
        return report ? *report : PackReport{};
    }

    test::TempDir dir;
    SourceTree tree;
    fs::path source = dir.path() / "source";
    fs::path zip = dir.path() / "out" / "app.zip";
    fs::path cdn = dir.path() / "cdn";
};

TEST_F(PackerTest, PackageHoldsThePackedFilesTheirListAndTheSettings) {
    tree.Write(dir);
    PackReport report = PackOk({.source = source, .package = zip});
    ASSERT_TRUE(report.package);

    auto entries = ReadPackage(zip);
    ASSERT_TRUE(entries.contains("assets/filelist.txt"));
    EXPECT_EQ(ReadList(entries["assets/filelist.txt"]), tree.Expected(tree.packed));
    // The list was compared in parsed form, so it is taken out before the byte comparison of all
    // the other entries.
    entries.erase("assets/filelist.txt");

    std::map<std::string, std::string> expected;
    for (const std::string& path : tree.packed) expected["assets/Android/" + path] = tree.files.at(path);
    for (const auto& [name, bytes] : tree.settings) expected["assets/" + name] = bytes;
    // maps/town.txt exists in both files and resources with different contents, so this also shows
    // that the platform folder and Resources are kept apart.
    for (const auto& [path, bytes] : tree.resources) expected["assets/Resources/" + path] = bytes;
    expected["assets/version.txt"] = "version=1.0.0\n";
    // check.txt stays out; only the server carries it. The loading background sits at
    // the root beside the texts, not under the platform folder.
    EXPECT_EQ(entries, expected);
    // Four packed files, eight settings, two resources and version.txt make 15; the extra one is
    // filelist.txt, erased from entries above.
    EXPECT_EQ(report.package->entries, expected.size() + 1);
    EXPECT_EQ(report.package->packedFiles, tree.packed.size());
    // The rounded sizes added up, 1 + 5 + 3 + 1, and not the rounded total: the four files have
    // 9045 bytes together, which would round up to 9.
    EXPECT_EQ(report.package->packedKB, 10u);
    EXPECT_FALSE(fs::exists(cdn));
}

TEST_F(PackerTest, ServerListsGiveEveryFileItsChecksumAndSize) {
    tree.Write(dir);
    PackReport report = PackOk({.source = source, .server = cdn});
    ASSERT_TRUE(report.server);
    fs::path root = cdn / "1.0.0";

    // The server carries the files outside "packed" as well, so the full list has all seven.
    std::set<std::string> all;
    for (const auto& [path, bytes] : tree.files) all.insert(path);
    ListMap listed = ReadList(ReadFile(root / "filelist.txt"));
    EXPECT_EQ(listed, tree.Expected(all));
    // The checksums hold for the server's own copies, the bytes a device downloads.
    for (const auto& [key, entry] : listed) {
        std::string served = ReadFile(root / key);
        EXPECT_EQ(Crc(served), entry.crc) << key;
        // Cutting the platform prefix turns a key back into a path of the tree:
        // "Android/ui/login.ab" becomes "ui/login.ab".
        EXPECT_EQ(served, tree.files.at(key.substr(std::string("Android/").size()))) << key;
    }
    EXPECT_EQ(ReadList(ReadFile(root / "basefilelist.txt")), tree.Expected({"lua/lua_main.ab", "lua/lua_ui.ab"}));
    EXPECT_EQ(ReadList(ReadFile(root / "basefilelist_little.txt")), tree.Expected({"lua/lua_main.ab"}));
    EXPECT_EQ(ReadFile(cdn / "version.txt"), "1.0.0\n");
    EXPECT_EQ(ReadFile(cdn / "check.txt"), tree.checkList);
    EXPECT_EQ(FolderNames(cdn), (std::set<std::string>{"1.0.0", "check.txt", "version.txt"}));
    EXPECT_EQ(report.server->files, all.size());
    EXPECT_EQ(report.server->baseFiles, 2u);
    EXPECT_EQ(report.server->baseLittleFiles, 1u);
    EXPECT_TRUE(report.warnings.empty());
}

TEST_F(PackerTest, ScrambledPackageUnscramblesToTheSourceAndKeepsTheServersChecksums) {
    tree.Write(dir);
    // Short keys are one byte for even and the next for odd positions; long ones a
    // repeated run of bytes.
    for (const char* key : {"12", "255", "1234", "012255007"}) {
        fs::path scrambledZip = dir.path() / key / "app.zip";
        fs::path scrambledCdn = dir.path() / key / "cdn";
        PackOk({.source = source, .package = scrambledZip, .server = scrambledCdn, .scrambleKey = key});
        auto entries = ReadPackage(scrambledZip);
        ASSERT_EQ(entries.size(), tree.packed.size() + tree.settings.size() + tree.resources.size() + 2) << key;
        for (const auto& [path, bytes] : tree.resources) {
            EXPECT_EQ(entries["assets/Resources/" + path], bytes) << key << " " << path;
            entries.erase("assets/Resources/" + path);
        }

        std::map<std::string, std::string> plain;
        for (auto& [name, bytes] : entries) {
            Bytes data = ToBytes(bytes);
            ASSERT_TRUE(FirstUtil::SimpleXor(data, key)) << key;
            // An empty file has nothing to scramble.
            if (!bytes.empty()) {
                EXPECT_NE(std::string(AsText(data)), bytes) << key << " " << name << " was not scrambled";
            }
            plain[name] = std::string(AsText(data));
        }
        for (const std::string& path : tree.packed) {
            EXPECT_EQ(plain["assets/Android/" + path], tree.files.at(path)) << key << " " << path;
        }
        EXPECT_EQ(plain["assets/gameDefine.txt"], tree.settings.at("gameDefine.txt")) << key;
        EXPECT_EQ(plain["assets/version.txt"], "version=1.0.0\n") << key;

        ListMap packedList = ReadList(plain["assets/filelist.txt"]);
        ListMap serverList = ReadList(ReadFile(scrambledCdn / "1.0.0" / "filelist.txt"));
        EXPECT_EQ(packedList.size(), tree.packed.size()) << key;
        for (const auto& [listKey, entry] : packedList) {
            EXPECT_EQ(entry, serverList[listKey]) << key << " " << listKey;
            EXPECT_EQ(Crc(ReadFile(scrambledCdn / "1.0.0" / listKey)), entry.crc) << key << " " << listKey;
        }
    }
}

TEST_F(PackerTest, ManifestDefaults) {
    struct Case {
        const char* name;
        const char* manifest;
        const char* platform;
        std::set<std::string> packed;
        std::set<std::string> base;
        std::set<std::string> baseLittle;
    };
    std::set<std::string> all;
    for (const auto& [path, bytes] : tree.files) all.insert(path);
    std::set<std::string> maps = {"maps/town.txt", "maps/field.txt", "maps/one.txt"};
    // A missing "packed" means all files, while an empty list means none. A missing "base" gives
    // an empty base list, and a missing "baseLittle" repeats the base list.
    const Case cases[] = {
        {"everything is packed, no base list", R"({"version": "1.0.0"})", "Android", all, {}, {}},
        {"the little list follows the base list", R"({"version": "1.0.0", "base": ["maps/**"]})", "Android", all, maps,
         maps},
        {"nothing packed", R"({"version": "1.0.0", "packed": []})", "Android", {}, {}, {}},
        {"the platform folder leads every key", R"({"version": "1.0.0", "platform": "iOS", "base": ["**/one.txt"]})",
         "iOS", all, {"maps/one.txt"}, {"maps/one.txt"}},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder, so no output of an earlier case can satisfy a later one.
        test::TempDir caseDir;
        tree.manifest = c.manifest;
        tree.Write(caseDir);
        auto report = Pack({.source = caseDir.path() / "source",
                            .package = caseDir.path() / "app.zip",
                            .server = caseDir.path() / "cdn"});
        ASSERT_TRUE(report) << c.name << ": " << report.error();
        auto entries = ReadPackage(caseDir.path() / "app.zip");
        EXPECT_EQ(ReadList(entries["assets/filelist.txt"]), tree.Expected(c.packed, c.platform)) << c.name;
        fs::path root = caseDir.path() / "cdn" / "1.0.0";
        EXPECT_EQ(Keys(ReadList(ReadFile(root / "filelist.txt"))), Keys(tree.Expected(all, c.platform))) << c.name;
        EXPECT_EQ(ReadList(ReadFile(root / "basefilelist.txt")), tree.Expected(c.base, c.platform)) << c.name;
        EXPECT_EQ(ReadList(ReadFile(root / "basefilelist_little.txt")), tree.Expected(c.baseLittle, c.platform))
            << c.name;
        // maps/one.txt is served in each case, also where "packed" is empty, and its folder
        // follows the platform name.
        EXPECT_TRUE(fs::is_regular_file(root / c.platform / "maps" / "one.txt")) << c.name;
    }
}

TEST_F(PackerTest, LanguagesGetOneResourceRootEach) {
    tree.manifest = R"({"version": "1.0.0", "base": ["lua/**"], "languages": ["en", "cn"]})";
    tree.Write(dir);
    PackReport report = PackOk({.source = source, .server = cdn});
    ASSERT_TRUE(report.server);
    // The roots follow the order of "languages", not the alphabet: en stands before cn.
    EXPECT_EQ(report.server->roots, (std::vector<std::string>{"1.0.0/en", "1.0.0/cn"}));
    EXPECT_EQ(FolderNames(cdn / "1.0.0"), (std::set<std::string>{"en", "cn"}));
    std::string list = ReadFile(cdn / "1.0.0" / "en" / "filelist.txt");
    EXPECT_EQ(ReadList(list).size(), tree.files.size());
    // The lists are equal byte for byte, which they could not be if their keys held the language
    // code.
    EXPECT_EQ(ReadFile(cdn / "1.0.0" / "cn" / "filelist.txt"), list);
    for (const char* code : {"en", "cn"}) {
        fs::path root = cdn / "1.0.0" / code;
        EXPECT_EQ(ReadList(ReadFile(root / "basefilelist.txt")).size(), 2u) << code;
        EXPECT_EQ(ReadFile(root / "Android" / "ui" / "login.ab"), tree.files.at("ui/login.ab")) << code;
    }
}

TEST_F(PackerTest, ASecondVersionJoinsTheFirstInOneRoot) {
    tree.Write(dir);
    PackOk({.source = source, .server = cdn});
    // Taken from the tree in memory, which keeps the old bytes when the next line changes only the
    // file on disk.
    std::string firstLogin = tree.files.at("ui/login.ab");
    dir.Write("source/files/ui/login.ab", "a new login screen");

    // The version option takes the place of the manifest's "1.0.0", so both versions come from one
    // source folder.
    PackOk({.source = source, .version = "1.0.1", .server = cdn});
    EXPECT_EQ(FolderNames(cdn), (std::set<std::string>{"1.0.0", "1.0.1", "check.txt", "version.txt"}));
    EXPECT_EQ(ReadFile(cdn / "version.txt"), "1.0.1\n");
    EXPECT_EQ(ReadFile(cdn / "1.0.0" / "Android" / "ui" / "login.ab"), firstLogin);
    EXPECT_EQ(ReadFile(cdn / "1.0.1" / "Android" / "ui" / "login.ab"), "a new login screen");
    EXPECT_EQ(ReadList(ReadFile(cdn / "1.0.0" / "filelist.txt"))["Android/ui/login.ab"].crc, Crc(firstLogin));
    EXPECT_EQ(ReadList(ReadFile(cdn / "1.0.1" / "filelist.txt"))["Android/ui/login.ab"].crc, Crc("a new login screen"));

    // Writing a version again replaces its folder, and version.txt names the version
    // written last, not the highest.
    PackOk({.source = source, .server = cdn});
    EXPECT_EQ(ReadFile(cdn / "version.txt"), "1.0.0\n");
    EXPECT_EQ(ReadFile(cdn / "1.0.0" / "Android" / "ui" / "login.ab"), "a new login screen");
    EXPECT_EQ(FolderNames(cdn), (std::set<std::string>{"1.0.0", "1.0.1", "check.txt", "version.txt"}));
}

TEST_F(PackerTest, RefusedInputWritesNothing) {
    // Each case starts from a valid tree and changes one thing: the manifest text, the files on
    // disk or the options. error is a fragment that may stand anywhere in the message.
    struct Case {
        const char* name;
        std::string manifest;  // empty: the standard one
        std::function<void(const test::TempDir&)> change;
        std::function<void(PackOptions&, const fs::path& base)> options;
        const char* error;
    };
    // The result already begins with a version, so passing another "version" key produces the
    // duplicate that one case needs.
    auto manifestWith = [](std::string keys) { return R"({"version": "1.0.0", )" + keys + "}"; };
    // A link at `at` below the source to `target`, which starts from the test's folder
    // when it names something there.
    auto link = [](std::string target, std::string at) {
        return [=](const test::TempDir& base) {
            base.Write("outside.txt", "outside the source");
            fs::create_directories(base.path() / "elsewhere");
            fs::path where = base.path() / "source" / at;
            // create_symlink fails if the path is taken, and SourceTree has already written
            // settings/Priority.txt. Removing a path that does not exist is no error.
            fs::remove(where);
            // The two names made above become targets in the test's folder, outside the source.
            // Others stay relative to the link's own folder: "../.." in files/lua leads back up to
            // the source folder, which makes the loop, and "nowhere" leads to nothing.
            bool local = target == "outside.txt" || target == "elsewhere";
            fs::create_symlink(local ? base.path() / target : fs::path(target), where);
        };
    };
    auto touch = [](std::string path) { return [=](const test::TempDir& base) { base.Write("source/" + path, "x"); }; };
    const Case cases[] = {
        {"manifest is not JSON", "{version: 1}", {}, {}, "not valid JSON"},
        {"manifest is not an object", "[]", {}, {}, "must be a JSON object"},
        {"unknown key", manifestWith(R"("bsae": ["lua/**"])"), {}, {}, "unknown key \"bsae\""},
        {"key given twice", manifestWith(R"("version": "1.0.1")"), {}, {}, "\"version\" appears twice"},
        {"missing version", R"({"base": ["lua/**"]})", {}, {}, "\"version\" is missing"},
        {"version of the wrong type", R"({"version": 100})", {}, {}, "\"version\" must be a text"},
        {"version with a slash", R"({"version": "1/0"})", {}, {}, "holds \"/\""},
        {"version with ..", R"({"version": "1..0"})", {}, {}, "holds \"..\""},
        {"version that is ..", R"({"version": ".."})", {}, {}, "version \"..\""},
        {"version an error page could be", R"({"version": "html5"})", {}, {}, "holds \"html\""},
        {"globs of the wrong type", manifestWith(R"("packed": "lua/**")"), {}, {}, "must be a list of texts"},
        {"glob climbing out", manifestWith(R"("base": ["../settings/*"])"), {}, {}, "climbs out"},
        {"glob climbing out midway", manifestWith(R"("packed": ["lua/../../x"])"), {}, {}, "climbs out"},
        {"absolute glob", manifestWith(R"("base": ["/lua/*"])"), {}, {}, "is absolute"},
        {"glob matching nothing", manifestWith(R"("baseLittle": ["lua/*.abx"])"), {}, {}, "matches no file"},
        {"language twice", manifestWith(R"("languages": ["en", "en"])"), {}, {}, "listed twice"},
        {"language with a slash", manifestWith(R"("languages": ["en/x"])"), {}, {}, "holds \"/\""},
        {"platform with a slash", manifestWith(R"("platform": "a/b")"), {}, {}, "holds \"/\""},
        {"link out of the source", {}, link("outside.txt", "files/lua/host.ab"), {}, "links outside the source"},
        {"link to a folder outside", {}, link("elsewhere", "files/etc"), {}, "links outside the source"},
        {"link loop", {}, link("../..", "files/lua/loop"), {}, "links back to a folder"},
        {"broken link", {}, link("nowhere", "files/lua/gone.ab"), {}, "link to nothing"},
        {"settings link out", {}, link("outside.txt", "settings/Priority.txt"), {}, "links outside the source"},
        {"tab in a name", {}, touch("files/ui/a\tb.ab"), {}, "files/ui/a\\tb.ab has a tab"},
        {"line feed in a name", {}, touch("files/ui/a\nb.ab"), {}, "files/ui/a\\nb.ab has a line break"},
        {"carriage return in a name", {}, touch("files/a\rb.ab"), {}, "files/a\\rb.ab has a line break"},
        {"name that is not UTF-8", {}, touch("files/\xff.ab"), {}, "files/\\xff.ab has a name that is not UTF-8"},
        {"backslash in a name", {}, touch("files/a\\b.ab"), {}, "not a plain relative path"},
        {"misspelt settings file", {}, touch("settings/gamedefine.txt"), {},
         "settings/gamedefine.txt is not a settings"},
        {"stray file in a language folder", {}, touch("settings/Langs/en/extra.txt"), {}, "is not a settings"},
        {"stray file in the loading folder", {}, touch("settings/Loading/bg_login.png"), {},
         "settings/Loading/bg_login.png is not a settings"},
        {"loading background outside its folder", {}, touch("settings/bg_loading.png"), {},
         "settings/bg_loading.png is not a settings"},
        {"no manifest", {}, [](const test::TempDir& base) { fs::remove(base.path() / "source/manifest.json"); }, {},
         "manifest.json is not a file"},
        {"no files folder", {}, [](const test::TempDir& base) { fs::remove_all(base.path() / "source/files"); }, {},
         "has no files/ folder"},
        {"scramble key that is no number", {}, {}, [](PackOptions& o, const fs::path&) { o.scrambleKey = "2x6"; },
         "not a number from 0 to 255"},
        {"scramble key of 0", {}, {}, [](PackOptions& o, const fs::path&) { o.scrambleKey = "000"; }, "is 0"},
        {"version option climbing out", {}, {}, [](PackOptions& o, const fs::path&) { o.version = "../1.0.0"; },
         "version \"../1.0.0\""},
        {"package inside the source", {}, {},
         [](PackOptions& o, const fs::path& base) { o.package = base / "source/files/app.zip"; },
         "inside the source folder"},
        {"server root inside the source", {}, {},
         [](PackOptions& o, const fs::path& base) { o.server = base / "source/cdn"; }, "inside the source folder"},
        {"source inside the server root", {}, {},
         [](PackOptions& o, const fs::path& base) { o.server = base; }, "lies inside the server root"},
    };
    for (const Case& c : cases) {
        test::TempDir caseDir;
        SourceTree caseTree;
        if (!c.manifest.empty()) caseTree.manifest = c.manifest;
        caseTree.Write(caseDir);
        if (c.change) c.change(caseDir);
        PackOptions options{.source = caseDir.path() / "source",
                            .package = caseDir.path() / "out" / "app.zip",
                            .server = caseDir.path() / "cdn"};
        if (c.options) c.options(options, caseDir.path());
        // Taken after change and options have run, so that outside.txt and elsewhere from a link
        // case count as already there and only what Pack leaves behind makes a difference.
        std::set<std::string> before = FolderNames(caseDir.path());

        auto report = Pack(options);
        ASSERT_FALSE(report) << c.name;
        EXPECT_NE(report.error().find(c.error), std::string::npos) << c.name << ": " << report.error();
        EXPECT_EQ(FolderNames(caseDir.path()), before) << c.name;
        // The folder comparison sees only the top level. These checks also reach deeper places,
        // such as source/files/app.zip when a case puts the package inside the source.
        EXPECT_FALSE(fs::exists(options.package)) << c.name;
        EXPECT_FALSE(fs::exists(options.server / "1.0.0")) << c.name;
        EXPECT_FALSE(fs::exists(options.server / "version.txt")) << c.name;
    }
}

TEST_F(PackerTest, AFailedRunLeavesTheEarlierOutputsAsTheyWere) {
    tree.Write(dir);
    PackOk({.source = source, .package = zip});
    std::string first = ReadFile(zip);
    // login.ab is a packed file, so a new package would differ from the first. Without this change
    // the comparison below would prove nothing.
    dir.Write("source/files/ui/login.ab", "changed");
    // The package is written before the server root turns out to be a file.
    dir.Write("blocked", "not a folder");
    auto report = Pack({.source = source, .package = zip, .server = dir.path() / "blocked"});
    ASSERT_FALSE(report);
    EXPECT_NE(report.error().find("blocked"), std::string::npos) << report.error();
    // The new package has to be held back until the server output has succeeded as well, or the
    // old zip would be gone by now.
    EXPECT_EQ(ReadFile(zip), first);
    EXPECT_EQ(FolderNames(zip.parent_path()), std::set<std::string>{"app.zip"});
}

TEST_F(PackerTest, AFileChangedAfterTheScanIsNotWritten) {
    tree.Write(dir);
    // Pack scans and writes in one call, so the test takes the steps one by one to get a change in
    // between.
    auto scanned = ContentSource::Read(source);
    ASSERT_TRUE(scanned) << scanned.error();
    dir.Write("source/files/ui/login.ab", "changed behind the packer's back");

    auto package = WritePackage(*scanned, dir.path() / "app.zip", "");
    ASSERT_FALSE(package);
    EXPECT_EQ(package.error(), "files/ui/login.ab changed while the packer ran");
    EXPECT_EQ(FolderNames(dir.path()), std::set<std::string>{"source"});  // no leftovers of libzip's either
    auto server = WriteVersionFolder(*scanned, dir.path() / "version");
    ASSERT_FALSE(server);
    EXPECT_EQ(server.error(), "files/ui/login.ab changed while the packer ran");
}

TEST_F(PackerTest, TwoPacksOfOneSourceGiveTheSameBytes) {
    tree.manifest = R"({"version": "1.0.0", "languages": ["en", "cn"]})";
    tree.Write(dir);
    for (const char* key : {"", "012255007"}) {
        fs::path first = dir.path() / "first" / key;
        fs::path second = dir.path() / "second" / key;
        PackOk({.source = source, .package = first / "app.zip", .server = first / "cdn", .scrambleKey = key});
        // File times must not reach the package.
        for (const auto& entry : fs::recursive_directory_iterator(source)) {
            // Files and folders alike move back to 30 hours ago, a day and six hours, so a file
            // time that reached the zip would show in both the date and the hour.
            fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(30));
        }
        PackOk({.source = source, .package = second / "app.zip", .server = second / "cdn", .scrambleKey = key});
        EXPECT_EQ(ReadFile(first / "app.zip"), ReadFile(second / "app.zip")) << key;
        for (const std::tm& date : EntryDates(second / "app.zip")) {
            // tm_year counts from 1900 and tm_mon from 0. The first of January 1980 is the
            // earliest date that the zip format's date field can hold, and one fixed date keeps
            // the bytes equal between runs.
            EXPECT_EQ(std::vector<int>({date.tm_year + 1900, date.tm_mon + 1, date.tm_mday, date.tm_hour, date.tm_min}),
                      std::vector<int>({1980, 1, 1, 0, 0}))
                << key;
        }
        for (const auto& entry : fs::recursive_directory_iterator(first / "cdn")) {
            if (!entry.is_regular_file()) continue;
            fs::path relative = entry.path().lexically_relative(first / "cdn");
            EXPECT_EQ(ReadFile(entry.path()), ReadFile(second / "cdn" / relative)) << key << " " << relative;
        }
    }
}

TEST_F(PackerTest, CommandLine) {
    tree.Write(dir);
    struct Case {
        const char* name;
        std::string arguments;
        int exitCode;
        const char* out;  // expected in stdout
        const char* err;  // expected at the start of stderr
    };
    std::string src = "'" + source.string() + "'";
    const Case cases[] = {
        {"help", "--help", 0, "Usage: packer [OPTIONS]", ""},
        {"unknown option", "--sauce " + src, 2, "", "packer: unknown option --sauce"},
        {"no source", "--package x.zip", 2, "", "packer: --source is required"},
        {"option without its value", "--source", 2, "", "packer: --source: 1 required DIR missing"},
        {"nothing to write", "--source " + src, 1, "", "packer: nothing to write"},
        {"refused source", "--source '" + dir.path().string() + "' --package x.zip", 1, "",
         "packer: manifest.json is not a file"},
        {"both outputs", "--source " + src + " --package '" + zip.string() + "' --server '" + cdn.string() + "'", 0,
         "version.txt names 1.0.0", ""},
    };
    for (const Case& c : cases) {
        fs::path out = dir.path() / "stdout.txt";
        fs::path err = dir.path() / "stderr.txt";
        std::string command = std::string("'") + MOON_PACKER_EXE + "' " + c.arguments + " >'" + out.string() +
                              "' 2>'" + err.string() + "'";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.name;
        EXPECT_NE(ReadFile(out).find(c.out), std::string::npos) << c.name << ": " << ReadFile(out);
        EXPECT_TRUE(ReadFile(err).starts_with(c.err)) << c.name << ": " << ReadFile(err);
    }
    EXPECT_TRUE(fs::is_regular_file(zip));
    EXPECT_TRUE(fs::is_regular_file(cdn / "1.0.0" / "filelist.txt"));
}

}  // namespace
}  // namespace moon::tools
