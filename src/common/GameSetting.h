#pragma once
// Render-layer names, indices and masks for the scripts. Init() (at hand-over) asks the
// engine for "UI" and "Default"; the hero layer is layer 8 by convention and is not
// looked up. Main thread only.

#include <string_view>

namespace moon {

class GameSetting {
public:
    static constexpr std::string_view LAYER_NAME_DEFAULT = "Default";
    static constexpr std::string_view LAYER_NAME_UI = "UI";
    static constexpr std::string_view LAYER_NAME_HERO = "Hero";

    static inline int LAYER_VALUE_DEFAULT = 0;
    static inline int LAYER_VALUE_UI = 0;
    static inline int LAYER_VALUE_HERO = 0;
    static inline int LAYER_MASK_DEFAULT = 0;
    static inline int LAYER_MASK_UI = 0;
    static inline int LAYER_MASK_HERO = 0;

    static void Init();
};

}  // namespace moon
