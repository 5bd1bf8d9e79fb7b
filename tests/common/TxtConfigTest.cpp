/*
 * Feeds the same text to two key=value readers, FirstUtil's line reader and TxtConfig, and pins
 * down where their answers differ. Two helpers reduce each reader to an optional value for one
 * key, so a single table can state both results side by side. The remaining tests cover TxtConfig
 * alone, where Load stores text, Analyze turns it into entries, and the getters read those
 * entries, so a getter finds nothing until Analyze has succeeded.
 */
#include "common/TxtConfig.h"

#include <optional>

#include <gtest/gtest.h>

#include "common/FirstUtil.h"

namespace moon {
namespace {

// The value the launcher's line reader gives `key`: the last line with that key wins.
std::optional<std::string> LineReaderValue(std::string_view text, std::string_view key) {
    std::optional<std::string> value;
    for (const auto& pair : FirstUtil::ReadKeyValues(text)) {
        if (pair.key == key) value = pair.value;
    }
    return value;
}

// Gives nullopt in three cases: Analyze fails, Analyze reports false, or the key is not among the
// entries.
std::optional<std::string> TxtConfigValue(std::string_view text, std::string_view key) {
    TxtConfig config;
    config.Load(std::string(text));
    auto parsed = config.Analyze();
    if (!parsed || !*parsed) return std::nullopt;
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // the a and b of "absent" would join \x01. As a default that no case uses as a value, it tells
    // a missing key from an empty value.
    constexpr std::string_view ABSENT = "\x01" "absent";
    std::string value = config.GetString(key, ABSENT);
    if (value == ABSENT) return std::nullopt;
    return value;
}

TEST(KeyValueReadersTest, TheLauncherReaderTrimsAndCutsWhileTxtConfigKeepsEverything) {
    struct Case {
        const char* name;
        const char* text;
        const char* lineKey;
        std::optional<std::string> lineValue;
        const char* configKey;
        std::optional<std::string> configValue;
    };
    // Each case may ask the readers for different keys. With "url=x=y" the line reader stops at
    // the second = and gives "x", while TxtConfig gives "x=y". "k=1\nk=2" asks TxtConfig for
    // "other", since a repeated key makes its Analyze fail as a whole.
    const Case cases[] = {
        {"surrounding spaces", " a = b ", "a", "b", " a ", " b "},
        {"spaces are part of TxtConfig keys", " a = b ", "a", "b", "a", std::nullopt},
        {"a second = ends the value", "url=x=y", "url", "x", "url", "x=y"},
        {"further fields", "a=b=c=d", "a", "b", "a", "b=c=d"},
        {"empty fields", "a==b", "a", "", "a", "b"},
        {"comment line", "#url=x", "#url", "x", "#url", std::nullopt},
        {"comment is not a key", "#url=x", "url", std::nullopt, "url", std::nullopt},
        {"one field", "lonely", "lonely", std::nullopt, "lonely", std::nullopt},
        {"empty key", "=x", "", "x", "x", std::nullopt},
        {"line breaks of every kind", "a=1\r\n\r\nb=2\rc=3\n", "c", "3", "b", "2"},
        {"later line wins in the launcher", "k=1\nk=2", "k", "2", "other", std::nullopt},
        {"empty text", "", "a", std::nullopt, "a", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LineReaderValue(c.text, c.lineKey), c.lineValue) << c.name;
        EXPECT_EQ(TxtConfigValue(c.text, c.configKey), c.configValue) << c.name;
    }
}

TEST(KeyValueReadersTest, ReadAllLinesDropsEmptyLines) {
    EXPECT_EQ(FirstUtil::ReadAllLines("a\r\n\r\nb\n\nc\r"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(FirstUtil::ReadAllLines("").empty());
    EXPECT_TRUE(FirstUtil::ReadAllLines("\r\n\n").empty());
}

TEST(TxtConfigTest, ARepeatedKeyFailsWithItsNameAndLeavesNoEntries) {
    TxtConfig config;
    config.Load("a=1\nname=x\nname=y\n");
    auto parsed = config.Analyze();
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().find("\"name\""), std::string::npos) << parsed.error();
    // The line a=1 was valid and came before the repeat, yet it is not kept either: a failed
    // Analyze leaves no partial result.
    EXPECT_EQ(config.GetString("a", "none"), "none");
}

TEST(TxtConfigTest, GetIntConvertsDecimalsAndReportsTheRest) {
    TxtConfig config;
    config.Load("n=12\nneg=-3\nword=abc\nmixed=12ab\n");
    ASSERT_EQ(config.Analyze(), true);
    EXPECT_EQ(config.GetInt("n", 0), 12);
    EXPECT_EQ(config.GetInt("neg", 0), -3);
    EXPECT_EQ(config.GetInt("absent", 7), 7);
    for (const char* key : {"word", "mixed"}) {
        // A default covers only a missing key; a value that is present but not wholly a number,
        // such as 12ab, is an error.
        auto value = config.GetInt(key, 0);
        ASSERT_FALSE(value) << key;
        EXPECT_NE(value.error().find(key), std::string::npos) << value.error();
    }
}

TEST(TxtConfigTest, LoadKeepsTheLastTextAndDisposeDropsIt) {
    TxtConfig config;
    // With no text loaded the result is false, not an error, so callers can tell "nothing to read"
    // from "could not be read".
    EXPECT_EQ(config.Analyze(), false);
    config.Load("a=1");
    // Loading nullopt does not clear the earlier text, so the entry from "a=1" is still found.
    config.Load(std::nullopt);
    ASSERT_EQ(config.Analyze(), true);
    EXPECT_EQ(config.GetString("a", ""), "1");

    config.dispose();
    // The entries are gone, and the false from Analyze below shows that the text went with them.
    EXPECT_EQ(config.GetString("a", "gone"), "gone");
    EXPECT_EQ(config.Analyze(), false);
}

TEST(TxtConfigTest, ToStringListsEntriesInTheOrderRead) {
    TxtConfig config;
    config.Load("b=2\n#c=3\na=x=y\n");
    ASSERT_EQ(config.Analyze(), true);
    EXPECT_EQ(config.ToString(), "\nb = 2\na = x=y\n");
}

}  // namespace
}  // namespace moon
