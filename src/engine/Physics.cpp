#include "engine/Physics.h"

#include <cmath>
#include <functional>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"

namespace moon {

namespace {

constexpr float EPSILON = 1e-7f;

float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(Vector3 v) { return std::sqrt(Dot(v, v)); }
// A zero vector comes back unchanged instead of dividing by zero; Cast relies on this to recognise
// a ray without direction.
Vector3 Normalized(Vector3 v) {
    float length = Length(v);
    return length > 0 ? v * (1.0f / length) : v;
}

void ForEachCollider(SceneObject& root, const std::function<void(Collider&)>& each) {
    root.VisitSubtree(SceneObject::Reach::Active, [&each](SceneObject& object) {
        for (Collider* collider : object.GetComponents<Collider>()) {
            if (collider->isActiveAndEnabled()) each(*collider);
        }
        return true;
    });
}

}  // namespace

std::optional<RaycastHit> Collider::Cast(const Ray& ray, float maxDistance) const {
    Vector3 direction = Normalized(ray.direction);
    if (Length(direction) == 0) return std::nullopt;
    // Into local space: a point on the ray maps to the point of the same parameter on the
    // local ray, so the parameter found locally places the hit in the world.
    const Transform& t = transform();
    Vector3 localOrigin = t.InverseTransformPoint(ray.origin);
    // The local direction is deliberately not normalised. For an unrotated unit box at z = 10 with
    // scale 2, a ray from the origin along +z starts locally at z = -5 with direction 0.5; the
    // face at -0.5 gives t = 4.5 / 0.5 = 9, which is the world distance.
    Vector3 localDirection = t.InverseTransformPoint(ray.origin + direction) - localOrigin;
    auto local = CastLocal(localOrigin, localDirection);
    if (!local || local->t < 0) return std::nullopt;
    RaycastHit hit;
    hit.point = ray.origin + direction * local->t;
    hit.distance = local->t;
    if (hit.distance > maxDistance) return std::nullopt;
    Vector3 localPoint = localOrigin + localDirection * local->t;
    // The normal is mapped as the difference of two points, which cancels the translation, and
    // normalised again because scale changes its length.
    hit.normal = Normalized(t.TransformPoint(localPoint + local->normal) - t.TransformPoint(localPoint));
    hit.collider = const_cast<Collider*>(this);
    return hit;
}

std::optional<Collider::LocalHit> BoxCollider::CastLocal(Vector3 origin, Vector3 direction) const {
    // The slab test: the ray's entry into each pair of faces, the latest entry before the
    // earliest exit.
    float lo[3] = {center.x - size.x / 2, center.y - size.y / 2, center.z - size.z / 2};
    float hi[3] = {center.x + size.x / 2, center.y + size.y / 2, center.z + size.z / 2};
    float o[3] = {origin.x, origin.y, origin.z};
    float d[3] = {direction.x, direction.y, direction.z};
    float enter = -Physics::Infinity, exit = Physics::Infinity;
    int axis = -1;
    float sign = 0;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to this pair of faces would divide by almost zero; it can only hit if its
        // origin already lies between them.
        if (std::fabs(d[i]) < EPSILON) {
            if (o[i] < lo[i] || o[i] > hi[i]) return std::nullopt;
            continue;
        }
        float t1 = (lo[i] - o[i]) / d[i], t2 = (hi[i] - o[i]) / d[i];
        float near = std::min(t1, t2), far = std::max(t1, t2);
        if (near > enter) {
            enter = near;
            axis = i;
            // The face entered looks against the ray: moving along +x enters through the -x face,
            // so the normal is -1 on x.
            sign = d[i] > 0 ? -1.0f : 1.0f;
        }
        exit = std::min(exit, far);
        if (enter > exit) return std::nullopt;
    }
    // A negative exit puts the whole box behind the origin.
    if (exit < 0) return std::nullopt;
    // A ray that starts inside hits nothing, as the faces point outward.
    if (enter < 0 || axis < 0) return std::nullopt;
    Vector3 normal;
    (axis == 0 ? normal.x : axis == 1 ? normal.y : normal.z) = sign;
    return LocalHit{enter, normal};
}

std::optional<Collider::LocalHit> MeshCollider::CastLocal(Vector3 origin, Vector3 direction) const {
    if (!sharedMesh || !sharedMesh->valid()) return std::nullopt;
    const auto& v = sharedMesh->vertices;
    const auto& tris = sharedMesh->triangles;
    std::optional<LocalHit> best;
    for (std::size_t i = 0; i + 2 < tris.size(); i += 3) {
        // Moller-Trumbore, both faces.
        Vector3 a = v[tris[i]], b = v[tris[i + 1]], c = v[tris[i + 2]];
        Vector3 e1 = b - a, e2 = c - a;
        Vector3 p = Cross(direction, e2);
        float det = Dot(e1, p);
        // Near zero the ray runs parallel to the triangle's plane, or the triangle has no area.
        if (std::fabs(det) < EPSILON) continue;
        float inverse = 1.0f / det;
        Vector3 s = origin - a;
        // The hit point is a + u * e1 + w * e2, inside the triangle when u and w are not negative
        // and their sum is at most 1.
        float u = Dot(s, p) * inverse;
        if (u < 0 || u > 1) continue;
        Vector3 q = Cross(s, e1);
        float w = Dot(direction, q) * inverse;
        if (w < 0 || u + w > 1) continue;
        float t = Dot(e2, q) * inverse;
        if (t < 0 || (best && t >= best->t)) continue;
        Vector3 normal = Normalized(Cross(e1, e2));
        // The normal is turned to face the ray's origin, whichever side of the triangle was hit.
        if (Dot(normal, direction) > 0) normal = normal * -1.0f;
        best = LocalHit{t, normal};
    }
    return best;
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask) {
    if (!Engine::Exists()) return false;
    std::optional<RaycastHit> nearest;
    auto consider = [&](Collider& collider) {
        // Layer 2 gives the bit 4, which the default mask ~4 lacks, so such objects are skipped.
        if ((layerMask & (1 << collider.sceneObject().layer())) == 0) return;
        // The strict comparison keeps the first collider found when two lie at the same distance.
        if (auto found = collider.Cast(ray, maxDistance); found && (!nearest || found->distance < nearest->distance)) {
            nearest = found;
        }
    };
    Engine& engine = Engine::Current();
    for (Scene* scene : {&engine.activeScene(), &engine.keptScene()}) {
        for (SceneObject* root : scene->roots()) ForEachCollider(*root, consider);
    }
    // On a miss the caller's `hit` is left untouched.
    if (!nearest) return false;
    hit = *nearest;
    return true;
}

}  // namespace moon
