#pragma once
// The transform of a UI element: a rectangle placed by anchors (fractions of the
// parent's rectangle), a pivot, an anchored position and a size delta, laid out the
// way UI templates author them. Without a RectTransform parent the parent rectangle
// is empty, so the element's rectangle is just its size delta around the pivot.

#include "engine/Transform.h"

namespace moon {

class RectTransform final : public Transform {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 anchoredPosition;
    Vector2 sizeDelta{100, 100};
    Vector2 pivot{0.5f, 0.5f};

    // The rectangle in local space, its origin at the pivot.
    [[nodiscard]] Rect rect() const;
    void SetSizeWithCurrentAnchors(bool horizontal, float size);

private:
    friend class SceneObject;
    RectTransform() = default;
};

}  // namespace moon
