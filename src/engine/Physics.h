#pragma once
// Ray casts against the colliders of the active and the kept scene: boxes and triangle
// meshes on active objects, in the space of their transforms, filtered by the objects'
// layers. The nearest hit wins. Main thread.

#include <limits>
#include <memory>
#include <optional>

#include "engine/Component.h"
#include "engine/MathTypes.h"
#include "engine/Mesh.h"
#include "engine/Object.h"

namespace moon {

struct Ray {
    Vector3 origin;
    Vector3 direction;  // need not be normalised
};

class Collider;

struct RaycastHit {
    Vector3 point;
    Vector3 normal;
    float distance = 0;  // along the normalised direction
    Handle<Collider> collider;
};

class Collider : public Component {
public:
    // The first hit of the world-space ray within `maxDistance`, or nothing.
    [[nodiscard]] std::optional<RaycastHit> Cast(const Ray& ray, float maxDistance) const;

protected:
    // The hit in local space: the ray parameter t (with the local direction as given)
    // and the local normal.
    struct LocalHit {
        float t;
        Vector3 normal;
    };
    [[nodiscard]] virtual std::optional<LocalHit> CastLocal(Vector3 origin, Vector3 direction) const = 0;
};

class BoxCollider final : public Collider {
public:
    Vector3 center;
    Vector3 size{1, 1, 1};

protected:
    [[nodiscard]] std::optional<LocalHit> CastLocal(Vector3 origin, Vector3 direction) const override;
};

class MeshCollider final : public Collider {
public:
    std::shared_ptr<const Mesh> sharedMesh;

protected:
    [[nodiscard]] std::optional<LocalHit> CastLocal(Vector3 origin, Vector3 direction) const override;
};

class Physics {
public:
    // Every layer but "Ignore Raycast".
    static constexpr int DefaultRaycastLayers = ~(1 << 2);
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    // The nearest hit of the ray on the layers of `layerMask` within `maxDistance`.
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Infinity,
                        int layerMask = DefaultRaycastLayers);
};

}  // namespace moon
