/*
 * Tests the XOR scrambling of byte buffers with a decimal text key, the parsing of such keys and
 * the fixed XOR for strings.
 */
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "common/FirstUtil.h"

namespace moon {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(FirstUtilXorTest, ShortKeysCombineEvenAndOddPositionsWithTwoBytes) {
    struct Case {
        const char* key;
        Bytes expected;
    };
    // The data is all zeros, so the result shows the key bytes themselves. Even positions take the
    // key and odd ones the key plus 1: 12 gives 12 and 13. For 255 the second byte becomes 1, not
    // 0.
    const Case cases[] = {
        {"255", {255, 1, 255, 1, 255}},
        {"12", {12, 13, 12, 13, 12}},
        {"0", {0, 1, 0, 1, 0}},
        {"254", {254, 255, 254, 255, 254}},
    };
    for (const auto& c : cases) {
        Bytes data(5, 0);
        ASSERT_TRUE(FirstUtil::SimpleXor(data, c.key)) << c.key;
        EXPECT_EQ(data, c.expected) << c.key;
    }
}

TEST(FirstUtilXorTest, LongKeysRepeatTheirParsedBytes) {
    Bytes data(7, 0);
    ASSERT_TRUE(FirstUtil::SimpleXor(data, "012255007"));
    // The key splits into 12, 255 and 7 and starts over after three bytes, so the seventh byte
    // meets 12 again.
    EXPECT_EQ(data, (Bytes{12, 255, 7, 12, 255, 7, 12}));
}

TEST(FirstUtilXorTest, ScramblingTwiceRestoresTheData) {
    std::mt19937 random(20240611);
    Bytes original(1000);
    for (auto& b : original) b = static_cast<std::uint8_t>(random());
    for (const char* key : {"7", "255", "99", "1234", "012255007", "100200"}) {
        Bytes data = original;
        ASSERT_TRUE(FirstUtil::SimpleXor(data, key)) << key;
        // Guards against a SimpleXor that does nothing, which would pass the round trip below.
        EXPECT_NE(data, original) << key;
        ASSERT_TRUE(FirstUtil::SimpleXor(data, key)) << key;
        EXPECT_EQ(data, original) << key;
    }
}

TEST(FirstUtilXorTest, ParseXorKeyCutsGroupsOfThree) {
    // Groups are cut from the left, so a shorter rest forms the last byte. Leading zeros do not
    // make a group octal: "012" is 12.
    EXPECT_EQ(FirstUtil::ParseXorKey("1234"), (Bytes{123, 4}));
    EXPECT_EQ(FirstUtil::ParseXorKey("012255007"), (Bytes{12, 255, 7}));
    EXPECT_EQ(FirstUtil::ParseXorKey("000"), (Bytes{0}));
}

TEST(FirstUtilXorTest, KeysOutsideAByteOrNotNumbersAreRefusedAndLeaveTheData) {
    // In "1002569" the first group, 100, is valid and the second, 256, is not. As the data stays
    // whole, the complete key is checked before a byte is changed.
    for (const char* key : {"256", "1002569", "12a4", "abcd", "", "-1", "x"}) {
        Bytes data{1, 2, 3};
        auto result = FirstUtil::SimpleXor(data, key);
        EXPECT_FALSE(result) << '"' << key << '"';
        EXPECT_EQ(data, (Bytes{1, 2, 3})) << '"' << key << '"';
    }
    auto refused = FirstUtil::ParseXorKey("100256");
    ASSERT_FALSE(refused);
    // The error quotes the group that failed and not the whole key.
    EXPECT_NE(refused.error().find("\"256\""), std::string::npos) << refused.error();
}

TEST(FirstUtilXorTest, SimpleStringXorFlipsTheLowBitOfEveryByte) {
    // Each byte is XORed with 1, so 'a' (0x61) becomes '`' (0x60) while 'b' and 'c' swap. A second
    // pass undoes the first, also for multi-byte characters.
    EXPECT_EQ(FirstUtil::SimpleStringXor("abc"), "`cb");
    EXPECT_EQ(FirstUtil::SimpleStringXor("http://127.0.0.1/"), "iuuq;..036/1/1/0.");
    std::string text = "下载 report/上报";
    EXPECT_EQ(FirstUtil::SimpleStringXor(FirstUtil::SimpleStringXor(text)), text);
}

}  // namespace
}  // namespace moon
