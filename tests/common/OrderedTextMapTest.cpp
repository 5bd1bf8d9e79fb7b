/*
 * Exercises a map that finds values by text key and enumerates them in the order the keys were
 * first added. Besides plain Set and Find there are quicker ways in: a hash computed by the
 * caller, a cursor that carries a position between calls, and text adopted by the map. These must
 * give the same answers as the plain calls, and the tests compare them on that basis.
 */
#include "common/OrderedTextMap.h"

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace moon {
namespace {

// Copies the keys into strings, so the result stays valid when the map changes later.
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
    // Setting an existing key changes its value but not its place, so "a" stays second and the
    // size stays 3.
    map.Set("a", "4");
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(map.Find("a"), "4");
    EXPECT_EQ(map.size(), 3u);
    EXPECT_FALSE(map.Find("d"));
    EXPECT_FALSE(TextDic{}.Find("a"));
}

// Enough keys to make the map grow many times. Lookups sample every seventh key, while the
// enumeration at the end checks each value and the order.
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

TEST(OrderedTextMapTest, KeysThatDifferInOneByteAreDistinctAtEveryLength) {
    // Hashing and key comparison read keys in overlapping words whose places depend on
    // the length: every byte of every length up to well past the fixed words must count.
    for (std::size_t length = 1; length <= 120; ++length) {
        std::string base(length, 'a');
        OrderedTextMap<int> map;
        // The value -1 cannot be mistaken for a byte position, so a variant that overwrote the
        // base key would show.
        map.Set(base, -1);
        for (std::size_t at = 0; at < length; ++at) {
            std::string key = base;
            key[at] = 'b';
            map.Set(key, static_cast<int>(at));
        }
        // The base key and one variant per byte: length 3 gives "aaa", "baa", "aba" and "aab",
        // four keys. A byte left out of the comparison would merge two of them and lower the
        // count.
        ASSERT_EQ(map.size(), length + 1) << "length " << length;
        ASSERT_EQ(map.Find(base), -1) << "length " << length;
        for (std::size_t at = 0; at < length; ++at) {
            std::string key = base;
            key[at] = 'b';
            ASSERT_EQ(map.Find(key), static_cast<int>(at)) << "length " << length << ", byte " << at;
        }
    }
}

TEST(OrderedTextMapTest, KeysAndValuesMayComeFromTheMapItself) {
    TextDic map;
    map.Set("first", "value-one");
    for (int i = 0; i < 100; ++i) {
        // A Set may move the arena the views point into; each takes fresh ones.
        map.Set("first" + std::to_string(i), *map.Find("first"));
        // Key and value are both views into the map being changed. The key already exists, so the
        // size grows only by the line above: 1 + 100 = 101.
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

TEST(OrderedTextMapTest, ACursorFindsKeysInAnyOrderAndFollowsTheMapsOrder) {
    OrderedTextMap<int> sizes;
    for (int i = 0; i < 100; ++i) sizes.Set("k" + std::to_string(i), i);
    OrderedTextMap<int>::Cursor cursor;
    // The order tries the cursor on neighbours, a jump ahead to k50, a step back to k3, a key that
    // is absent, the key that follows after that miss, and the last one. A cursor is only a hint,
    // so none of this may change a result.
    const char* keys[] = {"k0", "k1", "k2", "k50", "k51", "k3", "missing", "k4", "k99"};
    const std::optional<int> expected[] = {0, 1, 2, 50, 51, 3, std::nullopt, 4, 99};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        EXPECT_EQ(sizes.Find(keys[i], OrderedTextMap<int>::HashOf(keys[i]), cursor), expected[i]) << keys[i];
    }

    OrderedTextMap<int>::Cursor setter;
    // Only "new" is absent, so the size goes from 100 to 101; the second "k1" overwrites in place.
    for (const char* key : {"k0", "k1", "new", "k2", "k1"}) sizes.Set(key, -1, OrderedTextMap<int>::HashOf(key), setter);
    EXPECT_EQ(sizes.size(), 101u);
    EXPECT_EQ(sizes.Find("k1"), -1);
    EXPECT_EQ(sizes.Find("new"), -1);
    EXPECT_EQ(sizes.Find("k3"), 3);
    EXPECT_EQ((*std::next(sizes.begin(), 100)).key, "new") << "a new key still goes to the end";
}

TEST(OrderedTextMapTest, AdoptedTextIsKeptWithoutCopies) {
    TextDic map;
    // The returned view covers the text now held by the map: the key is bytes 0 to 2, the tab is
    // byte 3 and the value starts at 4. The hash passed along must be that of the same key.
    std::string_view text = map.Adopt("key\tvalue");
    map.Set(text.substr(0, 3), text.substr(4), TextDic::HashOf(text.substr(0, 3)));
    map.Set("other", "x");
    EXPECT_EQ(map.Find("key"), "value");
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"key", "other"}));
}

// Keys sit at offsets 0, 4, 8, 12 and 15 of the adopted text. The "b" at 8 replaces the value of
// the first one but keeps its place. "c" gets an empty view inside the text and "d" a view with no
// data at all; both must be found with an empty value, not reported as absent.
TEST(OrderedTextMapTest, AdoptedViewsSetLikeSet) {
    TextDic map;
    std::string_view text = map.Adopt("b\t1\na\t2\nb\t3\nc\t\nd");
    auto set = [&](std::size_t key, std::string_view value) {
        map.SetAdopted(text.substr(key, 1), value, TextDic::HashOf(text.substr(key, 1)));
    };
    set(0, text.substr(2, 1));
    set(4, text.substr(6, 1));
    set(8, text.substr(10, 1));
    set(12, text.substr(14, 0));
    set(15, std::string_view());
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"b", "a", "c", "d"})) << "a later line keeps the first place";
    EXPECT_EQ(map.Find("b"), "3");
    EXPECT_EQ(map.Find("a"), "2");
    EXPECT_EQ(map.Find("c"), "");
    EXPECT_EQ(map.Find("d"), "");
    // Adding text that was not adopted may make the storage grow, and the entries set earlier must
    // still read correctly.
    map.Set("e", "5");
    EXPECT_EQ(map.Find("b"), "3") << "views stay right when the text grows";
}

}  // namespace
}  // namespace moon
