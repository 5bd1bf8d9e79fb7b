#pragma once
// A UI element that shows a picture as it is, such as the loading background.
// Main thread only.

#include <memory>

#include "engine/ui/Graphic.h"
#include "engine/Texture2D.h"

namespace moon {

class RawImage : public Graphic {
public:
    std::shared_ptr<const Texture2D> texture;
};

}  // namespace moon
