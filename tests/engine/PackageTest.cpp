#include "engine/Package.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <zip.h>

#include "engine/Paths.h"
#include "support/TempDir.h"

namespace moon {
namespace {

// Writes a zip with the given entries, compressed like a shipped package.
void WriteZip(const std::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    // ZIP_TRUNCATE drops whatever an earlier file of that name held, so the archive contains just
    // the given entries.
    zip* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (auto& [name, content] : entries) {
        // The last argument 0 leaves the buffer with the caller and libzip does not copy it, so
        // the entries must stay alive until zip_close has read them.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    // Compression and writing happen here, not in zip_file_add, so a failure to write the file
    // shows up at this point.
    ASSERT_EQ(zip_close(archive), 0);
}

// Folds a failure into the returned text, so a failed comparison prints the reason for the error.
std::string ReadText(const Package& package, std::string_view entry) {
    auto bytes = package.Read(entry);
    return bytes ? std::string(AsText(*bytes)) : "error: " + bytes.error();
}

class PackageTest : public testing::Test {
protected:
    test::TempDir dir;
    // 200003 bytes that deflate to very little; the distinct tail exposes a read that stops early.
    std::string big = std::string(200000, 'x') + "end";
};

TEST_F(PackageTest, ZipDirectoryAndMemoryPackagesReadTheSameEntries) {
    WriteZip(dir.path() / "app.zip", {{"assets/version.txt", "version=1.0.0"}, {"assets/Android/big.bin", big}});
    dir.Write("app/assets/version.txt", "version=1.0.0");
    dir.Write("app/assets/Android/big.bin", big);
    // Named like a file that is not there, so only the package in memory can answer.
    (void)Package::AddInMemory(dir.path() / "memory.zip",
                               {{"assets/version.txt", ToBytes("version=1.0.0")}, {"assets/Android/big.bin", ToBytes(big)}});
    for (const char* name : {"app.zip", "app", "memory.zip"}) {
        auto package = Package::Open(dir.path() / name);
        ASSERT_TRUE(package) << package.error();
        EXPECT_EQ(ReadText(**package, "assets/version.txt"), "version=1.0.0") << name;
        EXPECT_EQ(ReadText(**package, "assets/Android/big.bin"), big) << name;
        EXPECT_TRUE((*package)->Contains("assets/Android/big.bin")) << name;
        EXPECT_FALSE((*package)->Contains("assets/none.txt")) << name;
        EXPECT_FALSE((*package)->Read("assets/none.txt")) << name;
        auto entries = (*package)->Entries();
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, (std::vector<std::string>{"assets/Android/big.bin", "assets/version.txt"})) << name;
        auto byUrl = Package::ReadLocation(Package::RootUrl(dir.path() / name) + "version.txt");
        EXPECT_EQ(byUrl ? std::string(AsText(*byUrl)) : byUrl.error(), "version=1.0.0") << name;
    }
}

TEST_F(PackageTest, TruncatedOrGarbageZipsAreRefused) {
    WriteZip(dir.path() / "app.zip", {{"assets/a.txt", big}});
    // A zip keeps its central directory at the end, so cutting the file in half removes it.
    std::filesystem::resize_file(dir.path() / "app.zip", std::filesystem::file_size(dir.path() / "app.zip") / 2);
    dir.Write("garbage.zip", "this is not a zip");
    for (const char* name : {"app.zip", "garbage.zip", "missing.zip"}) {
        auto package = Package::Open(dir.path() / name);
        EXPECT_FALSE(package) << name;
        if (!package) {
            EXPECT_FALSE(package.error().empty());
        }
    }
}

TEST_F(PackageTest, ACorruptEntryIsAnErrorNotGarbage) {
    WriteZip(dir.path() / "app.zip", {{"assets/a.txt", big}});
    // Flip a byte inside the compressed data, past the local header.
    {
        // Opening with in and out together keeps the existing bytes, and the enclosing block
        // closes the file so the change is on disk before the package is opened.
        std::fstream file(dir.path() / "app.zip", std::ios::in | std::ios::out | std::ios::binary);
        // The fixed local header takes 30 bytes and the name "assets/a.txt" 12 more, so offset 100
        // lies well beyond them.
        file.seekp(100);
        file.put('\x5a');
    }
    // The directory at the end is untouched, so opening succeeds and the damage only shows when
    // the entry is read.
    auto package = Package::Open(dir.path() / "app.zip");
    ASSERT_TRUE(package) << package.error();
    EXPECT_FALSE((*package)->Read("assets/a.txt"));
}

TEST_F(PackageTest, UrlsAndEntryNames) {
    EXPECT_EQ(Package::RootUrl("/data/app.apk"), "jar:file:///data/app.apk!/assets/");
    auto location = Package::ParseUrl("jar:file:///data/app.apk!/assets/Android/a.ab");
    ASSERT_TRUE(location);
    EXPECT_EQ(location->package, "/data/app.apk");
    EXPECT_EQ(location->entry, "assets/Android/a.ab");
    EXPECT_FALSE(Package::ParseUrl("file:///data/app.apk"));

    struct Case {
        const char* entry;
        bool safe;
    } cases[] = {{"assets/a.txt", true}, {"../a.txt", false}, {"assets/../../a", false}, {"/etc/passwd", false},
                 {"assets//a", false},   {"assets\\a", false}, {"", false},             {"assets/./a", false},
                 {"C:/a", false}};
    for (auto& c : cases) EXPECT_EQ(Paths::StaysInside(c.entry), c.safe) << c.entry;

    // This file really exists next to the package directory, so the failed read below comes from
    // the refused path and not from a missing file.
    dir.Write("secret.txt", "outside");
    dir.Write("app/assets/a.txt", "inside");
    auto package = Package::Open(dir.path() / "app");
    ASSERT_TRUE(package);
    EXPECT_FALSE((*package)->Read("../secret.txt"));
}

}  // namespace
}  // namespace moon
