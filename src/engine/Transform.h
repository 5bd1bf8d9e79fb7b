#pragma once
// Position, rotation and scale of a scene object relative to its parent, and the
// hierarchy itself: parent, ordered children, paths. Every scene object has exactly
// one, created with it and destroyed with it. Main thread only.

#include <string_view>

#include "engine/Component.h"
#include "engine/MathTypes.h"

namespace moon {

class Transform : public Component {
public:
    [[nodiscard]] Transform* parent() const;
    // Moves the object under `parent` (nullptr: a root of its scene). With
    // worldPositionStays the world position, rotation and scale are kept.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    [[nodiscard]] Transform& root();
    [[nodiscard]] bool IsChildOf(const Transform& other) const;

    [[nodiscard]] int childCount() const;
    [[nodiscard]] Transform* GetChild(int index) const;
    // A descendant by relative path ("Panel/Bar"), inactive ones included.
    [[nodiscard]] Transform* Find(std::string_view path) const;
    [[nodiscard]] int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();

    Vector3 localPosition;
    Quaternion localRotation;
    Vector3 localScale{1, 1, 1};

    [[nodiscard]] Vector3 position() const;
    void SetPosition(Vector3 world);
    [[nodiscard]] Quaternion rotation() const;
    void SetRotation(Quaternion world);
    [[nodiscard]] Vector3 lossyScale() const;

    [[nodiscard]] Vector3 TransformPoint(Vector3 local) const;
    [[nodiscard]] Vector3 InverseTransformPoint(Vector3 world) const;

protected:
    friend class SceneObject;
    Transform() = default;
};

}  // namespace moon
