// Loose script files as the script table: names from paths, what is skipped, and that
// nothing outside the folder can be reached.

#include <filesystem>

#include <gtest/gtest.h>

#include "luahost/ScriptFolder.h"
#include "support/TempDir.h"

namespace moon {
namespace {

// Builds small folders on disk, loads them with LoadScriptFolder and compares the resulting script
// table with the expected one. Module names come from the path relative to the folder, with dots
// for separators and without the .lua ending, so game/data/items.lua becomes game.data.items. The
// text file is left out of both the table and the returned count of 3.
TEST(ScriptFolderTest, EveryLuaFileBecomesTheModuleItsPathNames) {
    test::TempDir scripts;
    scripts.Write("LuaStart.lua", "start");
    scripts.Write("ui/login.lua", "login");
    scripts.Write("game/data/items.lua", "items");
    scripts.Write("notes.txt", "not a script");
    MainLua::ScriptTable table;
    auto loaded = LoadScriptFolder(scripts.path(), table);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(*loaded, 3);
    EXPECT_EQ(table, (MainLua::ScriptTable{{"LuaStart", "start"}, {"ui.login", "login"}, {"game.data.items", "items"}}));
}

TEST(ScriptFolderTest, NothingOutsideTheFolderIsReached) {
    test::TempDir outside, scripts;
    outside.Write("secret.lua", "secret");
    scripts.Write("LuaStart.lua", "start");
    // One link to a file and one to a directory, both leading out of the folder; neither may add
    // an entry.
    std::filesystem::create_symlink(outside.path() / "secret.lua", scripts.path() / "linked.lua");
    std::filesystem::create_directory_symlink(outside.path(), scripts.path() / "elsewhere");
    // Loads into the static table because LuaLoader, called below, looks modules up there.
    auto loaded = LoadScriptFolder(scripts.path(), MainLua::LuaDic);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(MainLua::LuaDic, (MainLua::ScriptTable{{"LuaStart", "start"}}));
    // Tries a parent path, the linked directory in both spellings and the linked file; the loader
    // must find none of them.
    for (const char* climbing : {"../secret", "elsewhere.secret", "elsewhere/secret", "linked"}) {
        EXPECT_FALSE(MainLua::LuaLoader(climbing)) << climbing;
    }
    // The table is static and this test has no fixture to empty it.
    MainLua::LuaDic.clear();
}

TEST(ScriptFolderTest, AMissingFolderIsAnError) {
    test::TempDir scripts;
    MainLua::ScriptTable table;
    auto loaded = LoadScriptFolder(scripts.path() / "missing", table);
    ASSERT_FALSE(loaded);
    // The message has to name the folder that could not be read.
    EXPECT_NE(loaded.error().find("missing"), std::string::npos);
}

}  // namespace
}  // namespace moon
