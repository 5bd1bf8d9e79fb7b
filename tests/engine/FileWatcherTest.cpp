#include "engine/FileWatcher.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace moon {
namespace {

// The changes' paths below `root`, sorted, directories marked with a trailing "/".
std::vector<std::string> Relative(const std::vector<FileChange>& changes, const std::filesystem::path& root) {
    std::vector<std::string> names;
    for (const auto& change : changes) {
        names.push_back(change.path.lexically_relative(root).generic_string() + (change.directory ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

TEST(FileWatcherTest, ReportsWhatChangedAnywhereInTheTree) {
    test::TempDir root, outside;
    root.Write("a.lua", "1");
    root.Write("ui/b.lua", "1");
    auto watcher = FileWatcher::Watch(root.path());
    ASSERT_TRUE(watcher) << watcher.error();
    EXPECT_TRUE((*watcher)->Changes().empty()) << "nothing happened yet";

    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> changes;
    } cases[] = {
        {"a file written", [&] { root.Write("a.lua", "2"); }, {"a.lua"}},
        {"a file in a directory that was there", [&] { root.Write("ui/b.lua", "2"); }, {"ui/b.lua"}},
        {"a directory made later, with a file", [&] { root.Write("later/c.lua", "1"); }, {"later/", "later/c.lua"}},
        {"a file in that directory", [&] { root.Write("later/c.lua", "2"); }, {"later/c.lua"}},
        {"a file moved in", [&] {
             outside.Write("d.lua", "1");
             fs::rename(outside.path() / "d.lua", root.path() / "ui/d.lua");
         }, {"ui/d.lua"}},
        {"a tree moved in, its files reported", [&] {
             outside.Write("tree/deep/e.lua", "1");
             fs::rename(outside.path() / "tree", root.path() / "tree");
         }, {"tree/", "tree/deep/e.lua"}},
        {"a file in a directory of the tree moved in", [&] { root.Write("tree/deep/e.lua", "2"); }, {"tree/deep/e.lua"}},
        {"a file removed", [&] { fs::remove(root.path() / "a.lua"); }, {"a.lua"}},
        {"a directory moved out", [&] { fs::rename(root.path() / "ui", outside.path() / "ui"); }, {"ui/"}},
        {"and nothing of it after", [&] { outside.Write("ui/b.lua", "3"); }, {}},
    };
    for (const auto& c : cases) {
        c.act();
        EXPECT_EQ(Relative((*watcher)->Changes(), root.path()), c.changes) << c.name;
    }
}

TEST(FileWatcherTest, AFolderThatIsNotThereIsRefused) {
    test::TempDir root;
    auto watcher = FileWatcher::Watch(root.path() / "missing");
    ASSERT_FALSE(watcher);
    EXPECT_NE(watcher.error().find("missing"), std::string::npos) << watcher.error();
}

}  // namespace
}  // namespace moon
