/*
 * Checks which files an update has to fetch, when the player is asked about the download size, and
 * how that size is written. File lists are parsed from tab-separated text into dictionaries, and
 * PlanDownload compares the base list with what was downloaded and what was packed. Parsing also
 * touches static FirstResource state, so the fixture resets it before and after a test.
 */
#include "launcher/DownloadPlan.h"

#include <gtest/gtest.h>

namespace moon {
namespace {

FileDicPtr List(std::string text) {
    FileDicPtr list;
    // The list starts as a null pointer and is filled through the reference; a line holds key,
    // checksum and size.
    FirstResource::_ReadFileList(list, std::move(text));
    return list;
}

class DownloadPlanTest : public testing::Test {
protected:
    void SetUp() override { FirstResource::Reset(); }
    void TearDown() override { FirstResource::Reset(); }
};

TEST_F(DownloadPlanTest, OnlyFilesTheDeviceLacksOrHoldsInAnotherVersionAreFetched) {
    auto packed = List("Android/packed_same.ab\tb1\t1\nAndroid/packed_old.ab\tp0\t1\nAndroid/both.ab\tp0\t1\n");
    auto downloaded = List("Android/down_same.ab\tb2\t1\nAndroid/down_old.ab\td0\t1\nAndroid/both.ab\tb5\t1\n");
    auto base = List(
        "Android/packed_same.ab\tb1\t10\n"  // only packed, right checksum: kept
        "Android/packed_old.ab\tb3\t20\n"   // only packed, wrong checksum: fetched
        "Android/down_same.ab\tb2\t30\n"    // downloaded and matching: kept
        "Android/down_old.ab\tb4\t40\n"     // downloaded, wrong checksum: fetched
        "Android/both.ab\tb5\t50\n"         // the download matches; the packed copy's age does not matter
        "Android/new.ab\tb6\t60\n");        // nowhere: fetched
    auto plan = PlanDownload(*base, downloaded, packed, FirstResource::FileSizeDic());
    // The result keeps the order of the base list.
    EXPECT_EQ(plan.downList, (std::vector<std::string>{"Android/packed_old.ab", "Android/down_old.ab", "Android/new.ab"}));
    // Sizes come from the base list: 20 + 40 + 60 = 120. The sizes of 1 in the other two lists
    // would have given 1 + 1 + 60 = 62.
    EXPECT_EQ(plan.allSize, 120);

    // A null list counts as holding nothing, so the six base entries are all fetched.
    auto fresh = PlanDownload(*base, nullptr, nullptr, FirstResource::FileSizeDic());
    EXPECT_EQ(fresh.downList.size(), 6u);
}

TEST_F(DownloadPlanTest, SizePromptAboveOneMegabyteOnMobileNetworksOnly) {
    // The limit itself, 1024 KB, does not prompt, but 1025 does. An unreachable network is treated
    // like a carrier network, and noUpdate suppresses the prompt.
    struct Case {
        int kb;
        NetworkReachability network;
        bool noUpdate;
        bool prompt;
    } cases[] = {
        {1024, NetworkReachability::ViaCarrierDataNetwork, false, false},
        {1025, NetworkReachability::ViaCarrierDataNetwork, false, true},
        {1025, NetworkReachability::NotReachable, false, true},
        {1025, NetworkReachability::ViaLocalAreaNetwork, false, false},
        {1025, NetworkReachability::ViaCarrierDataNetwork, true, false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(NeedsSizePrompt(c.kb, c.network, c.noUpdate), c.prompt) << c.kb << " " << static_cast<int>(c.network);
    }
}

TEST_F(DownloadPlanTest, MegabytesToTwoDecimalsWithHalvesToEven) {
    struct Case {
        int kb;
        const char* text;
    } cases[] = {{1025, "1.00"}, {1536, "1.50"}, {128, "0.12"}, {384, "0.38"}, {12641, "12.34"}, {0, "0.00"}};
    for (auto& c : cases) EXPECT_EQ(MegabytesText(KilobytesToMegabytes(c.kb)), c.text) << c.kb;
}

}  // namespace
}  // namespace moon
