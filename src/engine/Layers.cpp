/*
 * Translates between layer names and indices by scanning one fixed table, and builds masks on top
 * of that lookup.
 */
#include "engine/Layers.h"

#include <array>

namespace moon {

namespace {

// The engine's layer table: the built-in layers 0..5 and the project's own from 8 on.
constexpr std::array<std::string_view, Layers::COUNT> LAYER_NAMES = {
    "Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", "", "Hero",
};

}  // namespace

int Layers::NameToLayer(std::string_view name) {
    // Slots past the last listed name are empty views, which an empty name would otherwise match.
    if (name.empty()) return -1;
    for (int i = 0; i < COUNT; ++i) {
        if (LAYER_NAMES[i] == name) return i;
    }
    return -1;
}

std::string_view Layers::LayerToName(int layer) {
    return layer >= 0 && layer < COUNT ? LAYER_NAMES[layer] : std::string_view{};
}

int Layers::GetMask(std::initializer_list<std::string_view> names) {
    int mask = 0;
    for (auto name : names) {
        int layer = NameToLayer(name);
        // "UI" (5) and "Hero" (8) give 32 + 256 = 288.
        if (layer >= 0) mask |= 1 << layer;
    }
    return mask;
}

}  // namespace moon
