/*
 * Checks path patterns against two tables, one of patterns with paths and one of patterns that
 * must be refused. An accepted pattern goes through Glob::Parse and then Matches; a refused one
 * ends at Parse, whose error must contain the given reason. Every row parses its own glob, so the
 * rows do not depend on each other.
 */
#include "packer/Glob.h"

#include <gtest/gtest.h>

namespace moon::tools {
namespace {

TEST(GlobTest, Matching) {
    struct Case {
        const char* glob;
        const char* path;
        bool matches;
    };
    const Case cases[] = {
        {"lua/lua_main.ab", "lua/lua_main.ab", true},
        {"lua/lua_main.ab", "lua/lua_main.abc", false},
        {"lua/*.ab", "lua/lua_main.ab", true},
        {"lua/*.ab", "lua/sub/lua_main.ab", false},  // "*" stays inside its segment
        {"lua/*.ab", "lua/.ab", true},
        {"*", "top.txt", true},
        {"*", "lua/top.txt", false},
        {"ui/*_bg*.png", "ui/login_bg_big.png", true},
        {"ui/*_bg*.png", "ui/login.png", false},
        {"a*b*c", "abbbc", true},
        {"a*b*c", "abcb", false},
        {"**", "lua/a/b/c.ab", true},
        {"**", "c.ab", true},
        {"lua/**", "lua/a/b.ab", true},
        {"lua/**", "luac/b.ab", false},
        {"**/*.ab", "x.ab", true},  // "**" may stand for no segment at all
        {"**/*.ab", "a/b/x.ab", true},
        {"**/*.ab", "a/b/x.abc", false},
        {"ui/**/bg.png", "ui/bg.png", true},
        {"ui/**/bg.png", "ui/a/b/bg.png", true},
        {"ui/**/bg.png", "lua/ui/bg.png", false},
        {"**/**/x", "x", true},
        {"**/a/**/a/**", "a/b/a/c", true},
        {"**/a/**/a/**", "a/b/c", false},
        {"Lua/*.ab", "lua/a.ab", false},  // names are compared exactly
    };
    for (const Case& c : cases) {
        auto glob = Glob::Parse(c.glob);
        ASSERT_TRUE(glob) << c.glob << ": " << glob.error();
        EXPECT_EQ(glob->Matches(c.path), c.matches) << c.glob << " against " << c.path;
    }
}

TEST(GlobTest, RefusedPatterns) {
    struct Case {
        const char* glob;
        const char* reason;
    };
    // "lua/../../x" ends up above the root, while "lua/.." only gets back to it and is refused all
    // the same.
    const Case cases[] = {
        {"", "is empty"},
        {"/lua/*.ab", "is absolute"},
        {"../lua/*", "climbs out"},
        {"lua/../../x", "climbs out"},
        {"lua/..", "climbs out"},
        {"lua//a.ab", "empty"},
        {"lua/", "empty"},
        {"./lua/a.ab", "\".\""},
        {"lua\\a.ab", "backslash"},
        {"lua/**.ab", "whole segment"},
        {"***", "whole segment"},
    };
    for (const Case& c : cases) {
        auto glob = Glob::Parse(c.glob);
        ASSERT_FALSE(glob) << c.glob;
        EXPECT_NE(glob.error().find(c.reason), std::string::npos) << c.glob << ": " << glob.error();
    }
}

}  // namespace
}  // namespace moon::tools
