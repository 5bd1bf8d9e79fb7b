#include "engine/Memory.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

namespace moon {
namespace {

TEST(MemoryTest, LargeBlocksStartOnAHugePageAndSmallOnesAreOrdinary) {
    struct Case {
        const char* name;
        std::size_t bytes;
        bool onHugePage;
    };
    const Case cases[] = {
        {"one byte", 1, false},
        {"just under a huge page", HUGE_PAGE_BYTES - 1, false},
        {"one huge page", HUGE_PAGE_BYTES, true},
        {"a huge page and a bit", HUGE_PAGE_BYTES + 4096, true},
        {"several", 5 * HUGE_PAGE_BYTES + 1, true},
    };
    for (const Case& c : cases) {
        auto* block = static_cast<unsigned char*>(AllocateLargeBlock(c.bytes));
        ASSERT_NE(block, nullptr) << c.name;
        if (c.onHugePage) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % HUGE_PAGE_BYTES, 0u) << c.name;
        }
        // The whole block is the caller's (the sanitizers check the ends).
        block[0] = 1;
        block[c.bytes - 1] = 2;
        FreeLargeBlock(block, c.bytes);
    }
}

// A list read again and again frees and asks for the same large blocks; handing back a
// kept one spares the kernel's fresh pages. Its bytes are whatever they were.
TEST(MemoryTest, AFreedLargeBlockServesTheNextRequestOfItsSize) {
    const std::size_t size = 3 * HUGE_PAGE_BYTES;
    auto* first = static_cast<unsigned char*>(AllocateLargeBlock(size));
    first[size - 1] = 7;
    FreeLargeBlock(first, size);
    auto* again = static_cast<unsigned char*>(AllocateLargeBlock(size));
    EXPECT_EQ(again, first);
    again[0] = 1;  // the whole block is usable again (the sanitizers watch)
    auto* other = static_cast<unsigned char*>(AllocateLargeBlock(size));
    EXPECT_NE(other, again) << "a kept block is handed out once";
    FreeLargeBlock(other, size);
    FreeLargeBlock(again, size);
}

TEST(MemoryTest, AVectorGrowsThroughSmallAndLargeBlocksKeepingItsValues) {
    std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>> values;
    constexpr std::uint32_t COUNT = 3 * HUGE_PAGE_BYTES / sizeof(std::uint32_t);
    for (std::uint32_t i = 0; i < COUNT; ++i) values.push_back(i);
    std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>> copy = values;
    values.clear();
    values.shrink_to_fit();
    ASSERT_EQ(copy.size(), COUNT);
    std::vector<std::uint32_t> expected(COUNT);
    std::iota(expected.begin(), expected.end(), 0u);
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), expected.begin()));
}

TEST(MemoryTest, AdvisingAnyRangeIsHarmless) {
    std::vector<char> small(100, 'x');
    AdviseHugePages(small.data(), small.size());
    AdviseHugePages(small.data(), 0);
    EXPECT_EQ(small[99], 'x');
}

}  // namespace
}  // namespace moon
