#include "engine/Transform.h"

#include <algorithm>
#include <vector>

#include "engine/Console.h"

namespace moon {

namespace {

struct WorldPose {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
};

// The transform's place in the world, composed from the root down with the operations,
// and so the rounding, of the parent-first recursion it stands for; one walk up, which
// a hierarchy of any depth takes without recursing.
WorldPose WorldOf(const Transform& transform) {
    std::vector<const Transform*> chain;
    for (const Transform* t = &transform; t; t = t->parent()) chain.push_back(t);
    const Transform& root = *chain.back();
    WorldPose world{root.localPosition, root.localRotation, root.localScale};
    for (auto t = chain.rbegin() + 1; t != chain.rend(); ++t) {
        world.position = world.rotation * Vector3::Scale(world.scale, (*t)->localPosition) + world.position;
        world.rotation = world.rotation * (*t)->localRotation;
        world.scale = Vector3::Scale(world.scale, (*t)->localScale);
    }
    return world;
}

}  // namespace

Transform* Transform::parent() const {
    auto* p = sceneObject().m_parent;
    return p ? &p->transform() : nullptr;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    SceneObject& self = sceneObject();
    if (newParent == parent()) return;
    // IsChildOf also holds for the transform itself, so this refuses self-parenting too. A cycle
    // would make the walks up the parents endless.
    if (newParent && newParent->IsChildOf(*this)) {
        Console::Write(ConsoleKind::Error, "Cannot parent " + self.name() + " under its own descendant");
        return;
    }
    // World values depend on the current parent, so they are taken before the object is detached.
    Vector3 worldPosition = position();
    Quaternion worldRotation = rotation();
    Vector3 worldScale = lossyScale();

    Scene& scene = newParent ? newParent->sceneObject().scene() : self.scene();
    self.AttachTo(newParent ? &newParent->sceneObject() : nullptr, scene, self.Detach());
    // Local values are recomputed against the new parent: world (5, 0, 0) under an unrotated,
    // unscaled parent at (2, 0, 0) becomes local (3, 0, 0). Without the flag they stay, and the
    // object may move in the world.
    if (worldPositionStays) {
        SetPosition(worldPosition);
        SetRotation(worldRotation);
        localScale = Vector3::InverseScale(worldScale, newParent ? newParent->lossyScale() : Vector3{1, 1, 1});
    }
    self.RefreshActivation();
}

Transform& Transform::root() {
    Transform* t = this;
    while (Transform* p = t->parent()) t = p;
    return *t;
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent()) {
        if (t == &other) return true;
    }
    return false;
}

int Transform::childCount() const { return static_cast<int>(sceneObject().m_children.size()); }

Transform* Transform::GetChild(int index) const {
    auto& children = sceneObject().m_children;
    if (index < 0 || index >= static_cast<int>(children.size())) return nullptr;
    return &children[index]->transform();
}

// Takes the first child with a matching name at each level and does not backtrack: if two children
// are called "Panel" and only the second holds "Bar", "Panel/Bar" finds nothing. Empty segments
// are skipped, so "/Panel//Bar" equals "Panel/Bar" and an empty path gives this transform.
Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        auto segment = path.substr(0, slash);
        // The last segment needs its own case: npos + 1 wraps to 0, which would keep the whole
        // path and never end the loop.
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (segment.empty()) continue;
        const Transform* next = nullptr;
        for (auto& child : t->sceneObject().m_children) {
            if (child->name() == segment) {
                next = &child->transform();
                break;
            }
        }
        if (!next) return nullptr;
        t = next;
    }
    return const_cast<Transform*>(t);
}

int Transform::GetSiblingIndex() const {
    auto& self = sceneObject();
    auto& siblings = self.siblings();
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& s) { return s.get() == &self; });
    return static_cast<int>(it - siblings.begin());
}

// The index is the final position, clamped to the list. Moving A in A B C D to 2 first leaves B C
// D, then inserts to give B C A D.
void Transform::SetSiblingIndex(int index) {
    auto& self = sceneObject();
    auto& siblings = self.siblings();
    int from = GetSiblingIndex();
    int to = std::clamp(index, 0, static_cast<int>(siblings.size()) - 1);
    if (from == to) return;
    auto owned = std::move(siblings[from]);
    siblings.erase(siblings.begin() + from);
    siblings.insert(siblings.begin() + to, std::move(owned));
}

void Transform::SetAsLastSibling() { SetSiblingIndex(static_cast<int>(sceneObject().siblings().size()) - 1); }

Vector3 Transform::position() const { return WorldOf(*this).position; }

void Transform::SetPosition(Vector3 world) {
    auto* p = parent();
    localPosition = p ? p->InverseTransformPoint(world) : world;
}

Quaternion Transform::rotation() const { return WorldOf(*this).rotation; }

void Transform::SetRotation(Quaternion world) {
    auto* p = parent();
    localRotation = p ? p->rotation().Inverse() * world : world;
}

Vector3 Transform::lossyScale() const { return WorldOf(*this).scale; }

Vector3 Transform::TransformPoint(Vector3 local) const {
    WorldPose world = WorldOf(*this);
    return world.rotation * Vector3::Scale(world.scale, local) + world.position;
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    WorldPose pose = WorldOf(*this);
    return Vector3::InverseScale(pose.rotation.Inverse() * (world - pose.position), pose.scale);
}

}  // namespace moon
