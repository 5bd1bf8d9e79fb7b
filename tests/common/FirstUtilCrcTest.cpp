/*
 * Checks the CRC-32 table, compares the bulk checksum with the reference one over random bytes,
 * and pins the text form of a checksum.
 */
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "common/FirstUtil.h"

namespace moon {
namespace {

TEST(FirstUtilCrcTest, TheTableIsTheReflectedPolynomialOne) {
    EXPECT_EQ(FirstUtil::CRC32Table[0], 0u);
    EXPECT_EQ(FirstUtil::CRC32Table[1], 0x77073096u);
    // Index 128 has just its top bit set, so seven shifts bring it down to 1 and the eighth step
    // leaves the bare polynomial, 0xEDB88320.
    EXPECT_EQ(FirstUtil::CRC32Table[128], 0xEDB88320u);
    EXPECT_EQ(FirstUtil::CRC32Table[255], 0x2D02EF8Du);
    EXPECT_EQ(FirstUtil::MakeCRC32Table(), FirstUtil::CRC32Table);
}

TEST(FirstUtilCrcTest, TheBulkPathAgreesWithTheReferenceForEveryLengthUpTo4KiB) {
    std::mt19937 random(1234567);
    // The 8 spare bytes make room for the shifted start: length 4095 begins at offset 7 and ends
    // at 4102.
    std::vector<std::uint8_t> buffer(4096 + 8);
    for (auto& b : buffer) b = static_cast<std::uint8_t>(random());
    for (std::size_t length = 0; length <= 4096; ++length) {
        // Starting at varying offsets gives the bulk path every alignment too.
        std::span<const std::uint8_t> bytes(buffer.data() + length % 8, length);
        ASSERT_EQ(FirstUtil::CRC32(bytes), FirstUtil::CRC32Reference(bytes)) << "length " << length;
    }
}

TEST(FirstUtilCrcTest, ChecksumTextsAreLowerCaseHexWithoutLeadingZeros) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"", "0"},
        {"abc", "352441c2"},
        {"123456789", "cbf43926"},
        {"The quick brown fox jumps over the lazy dog", "414fa339"},
    };
    for (const auto& c : cases) EXPECT_EQ(FirstUtil::Crc32(c.text), c.expected) << '"' << c.text << '"';
    // Zeros at the front are dropped, so this gives four digits and not eight.
    EXPECT_EQ(FirstUtil::CrcText(0x0000abcdu), "abcd");
    EXPECT_EQ(FirstUtil::CrcText(0xFFFFFFFFu), "ffffffff");
}

}  // namespace
}  // namespace moon
