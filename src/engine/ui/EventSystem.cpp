#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"

namespace moon {

namespace {

Handle<EventSystem> g_current;

// The element's rectangle in screen pixels: its local rectangle's corners placed by its
// transform (a screen-space canvas's coordinates are pixels).
bool Contains(const RectTransform& t, Vector2 point) {
    Rect r = t.rect();
    Vector3 a = t.TransformPoint({r.x, r.y, 0});
    Vector3 b = t.TransformPoint({r.xMax(), r.yMax(), 0});
    // A mirroring scale can swap the two corners, so the edges are put in order first.
    float left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    float bottom = std::min(a.y, b.y), top = std::max(a.y, b.y);
    // The right and top edges lie outside, so a point on the border between two adjoining
    // rectangles hits one of them.
    return point.x >= left && point.x < right && point.y >= bottom && point.y < top;
}

void Collect(const SceneObject& canvas, Vector2 point, int& depth, std::vector<UiRaycastResult>& hits) {
    canvas.VisitSubtree(SceneObject::Reach::Active, [&](const SceneObject& object) {
        for (Graphic* graphic : object.GetComponents<Graphic>()) {
            int order = depth++;
            if (!graphic->raycastTarget || !graphic->isActiveAndEnabled()) continue;
            const auto* rect = dynamic_cast<const RectTransform*>(&object.transform());
            if (rect && Contains(*rect, point)) hits.push_back({graphic, order});
        }
        return true;
    });
}

void CollectCanvases(const SceneObject& root, Vector2 point, int& depth, std::vector<UiRaycastResult>& hits) {
    root.VisitSubtree(SceneObject::Reach::Active, [&](const SceneObject& object) {
        if (!object.GetComponent<Canvas>()) return true;
        Collect(object, point, depth, hits);
        return false;
    });
}

}  // namespace

EventSystem* EventSystem::current() { return g_current.get(); }

void EventSystem::Awake() {
    if (!g_current) g_current = this;
}

void EventSystem::OnDestroy() {
    // An instance that did not become current leaves the handle alone.
    if (g_current.get() == this) g_current = nullptr;
}

std::vector<UiRaycastResult> EventSystem::RaycastAll(Vector2 screenPosition) const {
    std::vector<UiRaycastResult> hits;
    if (!Engine::Exists()) return hits;
    int depth = 0;
    Engine& engine = Engine::Current();
    for (Scene* scene : {&engine.activeScene(), &engine.keptScene()}) {
        for (SceneObject* root : scene->roots()) CollectCanvases(*root, screenPosition, depth, hits);
    }
    std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.depth > b.depth; });
    return hits;
}

}  // namespace moon
