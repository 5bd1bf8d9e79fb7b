#pragma once
// Render layers by name and index, with the built-in names a project starts with.
// A mask has bit `index` set for each named layer.

#include <initializer_list>
#include <string_view>

namespace moon {

class Layers {
public:
    static constexpr int COUNT = 32;

    // The layer's index, or -1 when no layer has that name.
    [[nodiscard]] static int NameToLayer(std::string_view name);
    [[nodiscard]] static std::string_view LayerToName(int layer);
    // The mask of the named layers; unknown names add nothing.
    [[nodiscard]] static int GetMask(std::initializer_list<std::string_view> names);
};

}  // namespace moon
