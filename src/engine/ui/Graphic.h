#pragma once
// What every drawn UI element shares: the material it is drawn with (by name; none: the
// default UI material) and whether pointer casts see it. Text, RawImage and Image are
// graphics; the EventSystem casts the pointer against the ray-cast targets. Main thread.

#include <string>

#include "engine/Component.h"

namespace moon {

class Graphic : public Component {
public:
    std::string material;
    bool raycastTarget = true;
};

}  // namespace moon
