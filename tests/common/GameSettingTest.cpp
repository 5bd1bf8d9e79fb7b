/*
 * Pins the layer numbers and masks that GameSetting::Init sets, and the single Global instance.
 */
#include "common/GameSetting.h"

#include <gtest/gtest.h>

#include "common/Global.h"

namespace moon {
namespace {

// Default and UI masks are one bit shifted by the layer: 1 << 0 is 1, 1 << 5 is 32. The hero mask
// stays 256 although its layer value is 0.
TEST(GameSettingTest, InitTakesUiAndDefaultFromTheEngineAndFixesTheHeroMask) {
    GameSetting::Init();
    EXPECT_EQ(GameSetting::LAYER_VALUE_DEFAULT, 0);
    EXPECT_EQ(GameSetting::LAYER_VALUE_UI, 5);
    EXPECT_EQ(GameSetting::LAYER_VALUE_HERO, 0);
    EXPECT_EQ(GameSetting::LAYER_MASK_DEFAULT, 1);
    EXPECT_EQ(GameSetting::LAYER_MASK_UI, 32);
    EXPECT_EQ(GameSetting::LAYER_MASK_HERO, 256);
}

TEST(GlobalTest, OneInstanceWhoseResetKeepsTheVersions) {
    Global::PackVersion = "1.0.0";
    Global::OutVersion = "1.0.3";
    Global& global = Global::Instance();
    EXPECT_EQ(&global, &Global::Instance());
    global.ResetData();
    EXPECT_EQ(Global::PackVersion, "1.0.0");
    EXPECT_EQ(Global::OutVersion, "1.0.3");
}

}  // namespace
}  // namespace moon
