/*
 * Computes a rectangle from its ancestors' sizes on each call, with nothing cached.
 */
#include "engine/RectTransform.h"

namespace moon {

Rect RectTransform::rect() const {
    Vector2 parentSize;
    if (auto* p = dynamic_cast<const RectTransform*>(parent())) parentSize = p->rect().size();
    // With a parent 800 wide, anchors 0 to 1 and a delta of -20, the width is 780; pivot 0.5 then
    // puts the left edge at -390.
    float width = parentSize.x * (anchorMax.x - anchorMin.x) + sizeDelta.x;
    float height = parentSize.y * (anchorMax.y - anchorMin.y) + sizeDelta.y;
    return {-pivot.x * width, -pivot.y * height, width, height};
}

void RectTransform::SetSizeWithCurrentAnchors(bool horizontal, float size) {
    Vector2 parentSize;
    if (auto* p = dynamic_cast<const RectTransform*>(parent())) parentSize = p->rect().size();
    if (horizontal) {
        // Solves the formula in rect() for the delta, so that the resulting width equals `size`.
        sizeDelta.x = size - parentSize.x * (anchorMax.x - anchorMin.x);
    } else {
        sizeDelta.y = size - parentSize.y * (anchorMax.y - anchorMin.y);
    }
}

}  // namespace moon
