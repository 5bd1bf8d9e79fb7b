/*
 * Checks that preferences keep their values and types across a save and reload, and that missing,
 * mistyped or unreadable data gives defaults. The store is reached through static calls, so its
 * state is shared by the tests. The fixture therefore points it at a fresh directory before
 * reloading, and reloads again at the end to drop unsaved values.
 */
#include "engine/Preferences.h"

#include <gtest/gtest.h>

#include "engine/Paths.h"
#include "support/TempDir.h"

namespace moon {
namespace {

class PreferencesTest : public testing::Test {
protected:
    void SetUp() override {
        Paths::SetPersistentDataPath(dir.str());
        Preferences::Reload();
    }
    void TearDown() override { Preferences::Reload(); }

    test::TempDir dir;
};

TEST_F(PreferencesTest, SavedValuesSurviveAReloadWithTheirTypes) {
    Preferences::SetString("LangKey", "th");
    Preferences::SetInt("count", 7);
    Preferences::SetFloat("volume", 0.5f);
    ASSERT_TRUE(Preferences::Save());

    Preferences::Reload();
    EXPECT_EQ(Preferences::GetString("LangKey"), "th");
    EXPECT_EQ(Preferences::GetInt("count"), 7);
    EXPECT_FLOAT_EQ(Preferences::GetFloat("volume"), 0.5f);
}

TEST_F(PreferencesTest, WrongTypeAndMissingKeyAnswerTheDefault) {
    Preferences::SetString("name", "x");
    EXPECT_EQ(Preferences::GetInt("name", 3), 3);
    EXPECT_EQ(Preferences::GetString("absent", "d"), "d");
    EXPECT_FALSE(Preferences::HasKey("absent"));
}

TEST_F(PreferencesTest, UnsavedChangesAreLostAndACorruptFileReadsEmpty) {
    Preferences::SetInt("count", 1);
    Preferences::Reload();
    EXPECT_FALSE(Preferences::HasKey("count"));

    // Broken JSON must read as an empty store that can still be written, so the set and save
    // afterwards succeed.
    dir.Write(std::string(Preferences::FILE_NAME), "{not json");
    Preferences::Reload();
    EXPECT_EQ(Preferences::GetInt("count", -1), -1);
    Preferences::SetInt("count", 2);
    EXPECT_TRUE(Preferences::Save());
}

}  // namespace
}  // namespace moon
