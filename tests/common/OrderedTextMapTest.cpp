#include "common/OrderedTextMap.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace moon {
namespace {

std::vector<std::string> Keys(const TextDic& map) {
    std::vector<std::string> keys;
    for (auto [key, value] : map) keys.emplace_back(key);
    return keys;
}

TEST(OrderedTextMapTest, EnumeratesInFirstInsertionOrderAndOverridesInPlace) {
    TextDic map;
    map.Set("b", "1");
    map.Set("a", "2");
    map.Set("c", "3");
    map.Set("a", "4");
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(map.Find("a"), "4");
    EXPECT_EQ(map.size(), 3u);
    EXPECT_FALSE(map.Find("d"));
    EXPECT_FALSE(TextDic{}.Find("a"));
}

TEST(OrderedTextMapTest, HoldsManyKeysAndIntValues) {
    OrderedTextMap<int> sizes;
    for (int i = 0; i < 20000; ++i) sizes.Set("Android/ui/panel_" + std::to_string(i) + ".ab", i);
    for (int i = 0; i < 20000; i += 7) {
        ASSERT_EQ(sizes.Find("Android/ui/panel_" + std::to_string(i) + ".ab"), i) << i;
    }
    EXPECT_FALSE(sizes.Contains("Android/ui/panel_20000.ab"));
    int expected = 0;
    for (auto [key, value] : sizes) ASSERT_EQ(value, expected++);
}

TEST(OrderedTextMapTest, KeysAndValuesMayComeFromTheMapItself) {
    TextDic map;
    map.Set("first", "value-one");
    for (int i = 0; i < 100; ++i) {
        // A Set may move the arena the views point into; each takes fresh ones.
        map.Set("first" + std::to_string(i), *map.Find("first"));
        map.Set((*map.begin()).key, *map.Find("first"));
    }
    EXPECT_EQ(map.size(), 101u);
    EXPECT_EQ(map.Find("first99"), "value-one");
    EXPECT_EQ(map.Find("first"), "value-one");
}

TEST(OrderedTextMapTest, CopiesAreIndependent) {
    TextDic map;
    map.Set("k", "v");
    TextDic copy = map;
    copy.Set("k", "changed");
    copy.Set("new", "x");
    EXPECT_EQ(map.Find("k"), "v");
    EXPECT_FALSE(map.Contains("new"));
    EXPECT_EQ(copy.Find("k"), "changed");
}

TEST(OrderedTextMapTest, AdoptedTextIsKeptWithoutCopies) {
    TextDic map;
    std::string_view text = map.Adopt("key\tvalue");
    map.Set(text.substr(0, 3), text.substr(4), TextDic::HashOf(text.substr(0, 3)));
    map.Set("other", "x");
    EXPECT_EQ(map.Find("key"), "value");
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"key", "other"}));
}

}  // namespace
}  // namespace moon
