#pragma once
// The map a map scene describes, on the scene's root object: its id, its level and its
// map type (one of MapTypeAttribute's types, which the editing tools offer by name). Data
// only, set by the map template or the tools; nothing in the game reads it. Main thread.

#include <cstdint>

#include "engine/Component.h"

namespace moon {

class MapInfo final : public Component {
public:
    std::int32_t MapId = 0;
    std::int32_t MapLevel = 0;
    std::int32_t MapType = 1;
};

}  // namespace moon
