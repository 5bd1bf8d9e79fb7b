/*
 * Turns layer names into static indices and masks, which stay 0 until Init runs.
 */
#include "common/GameSetting.h"

#include "engine/Layers.h"

namespace moon {

namespace {

// 1 << 8 is 256, a mask with one bit set, not a layer index.
constexpr int HERO_LAYER_MASK = 1 << 8;

}  // namespace

void GameSetting::Init() {
    LAYER_VALUE_UI = Layers::NameToLayer(LAYER_NAME_UI);
    LAYER_VALUE_DEFAULT = Layers::NameToLayer(LAYER_NAME_DEFAULT);
    LAYER_MASK_UI = Layers::GetMask({LAYER_NAME_UI});
    LAYER_MASK_DEFAULT = Layers::GetMask({LAYER_NAME_DEFAULT});
    LAYER_MASK_HERO = HERO_LAYER_MASK;
}

}  // namespace moon
