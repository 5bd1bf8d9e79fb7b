/*
 * Copies the sprite's size into sizeDelta; without a sprite the rectangle stays unchanged.
 */
#include "engine/ui/Image.h"

#include "engine/RectTransform.h"

namespace moon {

void Image::SetNativeSize() {
    auto* rect = dynamic_cast<RectTransform*>(&transform());
    if (!rect || !sprite) return;
    rect->sizeDelta = sprite->rect().size();
}

}  // namespace moon
