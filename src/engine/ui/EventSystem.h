#pragma once
// Pointer hits on the UI: a Canvas marks the root of a screen-space UI tree (positions in
// screen pixels); the EventSystem casts a screen position against every ray-cast target
// graphic under the active canvases and answers the hits topmost first (the later a
// graphic is drawn, depth first in child order, the higher it is). Main thread only.

#include <vector>

#include "engine/Component.h"
#include "engine/MathTypes.h"
#include "engine/Object.h"
#include "engine/ui/Graphic.h"

namespace moon {

class Canvas : public Component {};

struct UiRaycastResult {
    Handle<Graphic> graphic;
    int depth = 0;  // the graphic's draw order among all the canvases' graphics
};

class EventSystem : public Component {
public:
    [[nodiscard]] static EventSystem* current();
    // Every ray-cast target whose rectangle holds the screen position, topmost first.
    [[nodiscard]] std::vector<UiRaycastResult> RaycastAll(Vector2 screenPosition) const;

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace moon
