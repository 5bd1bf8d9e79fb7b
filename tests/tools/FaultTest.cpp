/*
 * Pins down how a path is matched against a pattern and what a request then receives from a
 * FaultList. Take both looks up and consumes: it uses up one count of each counted fault it
 * applies, so the order of the Take calls matters. The plan it returns joins the summed delays
 * with at most one other fault.
 */
#include "content-server/Fault.h"

#include <gtest/gtest.h>

namespace moon::tools {
namespace {

TEST(GlobMatchTest, StarAndQuestionMarkOnWholePaths) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // A star also matches nothing and runs across slashes, while a question mark needs exactly one
    // character: "1.0.?" accepts "1.0.7" but not "1.0.10". With "*a" on "*ba" the star in the
    // pattern must stay a wildcard although the text starts with the same character.
    const Case cases[] = {
        {"*", "", true},
        {"*", "1.0.0/Android/a.ab", true},
        {"1.0.0/*", "1.0.0/Android/a.ab", true},
        {"1.0.0/*", "1.0.1/filelist.txt", false},
        {"*.ab", "Android/lua/lua_main.ab", true},
        {"*.ab", "Android/lua/lua_main.ab.bak", false},
        {"*/filelist.txt", "1.0.0/filelist.txt", true},
        {"*/filelist.txt", "1.0.0/basefilelist.txt", false},
        {"*filelist.txt", "1.0.0/basefilelist.txt", true},
        {"1.0.?/version.txt", "1.0.7/version.txt", true},
        {"1.0.?/version.txt", "1.0.10/version.txt", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYcZ", false},
        {"*a", "*ba", true},
        {"version.txt", "version.txt", true},
        {"version.txt", "Version.txt", false},
        {"", "", true},
        {"", "a", false},
        {"?", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GlobMatch(c.pattern, c.text), c.matches) << "'" << c.pattern << "' on '" << c.text << "'";
    }
}

TEST(FaultListTest, UsesUpCountsAndKeepsForeverFaults) {
    FaultList faults;
    faults.Add({.kind = FaultKind::Status, .pattern = "a.txt", .times = 2, .status = 503});
    // Matches "a.txt" as well, but comes into play only after the two uses of the first fault are
    // gone.
    faults.Add({.kind = FaultKind::Truncate, .pattern = "*.txt"});
    for (int i = 0; i < 2; ++i) {
        auto plan = faults.Take(ContentPrefix::Main, "a.txt");
        ASSERT_TRUE(plan.fault) << i;
        EXPECT_EQ(plan.fault->status, 503) << i;
    }
    for (int i = 0; i < 5; ++i) {
        auto plan = faults.Take(ContentPrefix::Backup, "a.txt");
        ASSERT_TRUE(plan.fault) << i;
        EXPECT_EQ(plan.fault->kind, FaultKind::Truncate) << i;
    }
    EXPECT_FALSE(faults.Take(ContentPrefix::Main, "a.ab").fault);
    // A request outside both prefixes gets no fault, even though the pattern fits its path.
    EXPECT_FALSE(faults.Take(ContentPrefix::None, "a.txt").fault);
    faults.Clear();
    EXPECT_FALSE(faults.Take(ContentPrefix::Main, "a.txt").fault);
}

TEST(FaultListTest, DelaysAddUpWithTheFirstOtherFault) {
    FaultList faults;
    faults.Add({.kind = FaultKind::Delay, .delay = std::chrono::milliseconds(20)});
    faults.Add({.kind = FaultKind::CorruptBytes, .times = 1});
    faults.Add({.kind = FaultKind::Delay, .prefix = ContentPrefix::Backup, .delay = std::chrono::milliseconds(30)});
    faults.Add({.kind = FaultKind::CloseConnection, .times = 1});

    auto first = faults.Take(ContentPrefix::Backup, "x");
    // Both delays apply to the backup prefix, 20 + 30 = 50 ms, although another fault stands
    // between them. The main prefix below gets only the 20.
    EXPECT_EQ(first.delay, std::chrono::milliseconds(50));
    ASSERT_TRUE(first.fault);
    EXPECT_EQ(first.fault->kind, FaultKind::CorruptBytes);

    auto second = faults.Take(ContentPrefix::Main, "x");
    EXPECT_EQ(second.delay, std::chrono::milliseconds(20));
    ASSERT_TRUE(second.fault);
    EXPECT_EQ(second.fault->kind, FaultKind::CloseConnection);

    // Only a delay is left to match, and a delay alone leaves `fault` empty.
    EXPECT_FALSE(faults.Take(ContentPrefix::Main, "x").fault);
}

}  // namespace
}  // namespace moon::tools
