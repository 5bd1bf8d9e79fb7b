#pragma once
// A UI element that shows a sprite (a part of a texture, with its border for nine-slicing),
// and the same for objects in the world (SpriteRenderer). Main thread only.

#include <memory>

#include "engine/Asset.h"
#include "engine/Component.h"
#include "engine/ui/Graphic.h"

namespace moon {

class Image : public Graphic {
public:
    std::shared_ptr<const SpriteAsset> sprite;
    // Sizes the element's rectangle to the sprite's, when it has a rect transform and a sprite.
    void SetNativeSize();
};

class SpriteRenderer : public Component {
public:
    std::shared_ptr<const SpriteAsset> sprite;
    std::string material;
};

}  // namespace moon
