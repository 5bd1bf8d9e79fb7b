#pragma once
// A scene object: a named node of the scene tree with a layer, an active flag and
// components; its first component is always its Transform (or RectTransform), which
// also carries the hierarchy. A scene object owns its components and its children;
// root objects are owned by their scene. Main thread only.
//
// Lifecycle: a component is awoken (Awake, then OnEnable) as soon as it is added to
// an object that is active in the hierarchy, or when that object becomes active;
// Start runs before its first Update. Deactivating an object disables its components
// (OnDisable) and stops their tasks; destroying runs OnDisable, then OnDestroy.
//
// A hierarchy may be deeper than the C stack could recurse (scripts nest objects at
// will): every walk over it, here and in its users, goes through VisitSubtree.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Object.h"

namespace moon {

class Component;
class Scene;
class Transform;

enum class TransformKind { Plain, Rect };

class SceneObject final : public Object {
public:
    ~SceneObject() override;

    // A new object under `parent`, or a root of the active scene when there is none.
    static SceneObject& Create(std::string name, Transform* parent = nullptr,
                               TransformKind kind = TransformKind::Plain);
    // An active object by name ("LoadingPart") or by path from a root
    // ("LoadingPart/Panel/Bar"; a leading "/" requires the first name to be a root).
    static SceneObject* Find(std::string_view path);
    // Moves a root object into the scene that survives scene loads.
    static void DontDestroyOnLoad(SceneObject& object);

    [[nodiscard]] const std::string& name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    [[nodiscard]] int layer() const { return m_layer; }
    void SetLayer(int layer) { m_layer = layer; }

    [[nodiscard]] bool activeSelf() const { return m_activeSelf; }
    [[nodiscard]] bool activeInHierarchy() const;
    void SetActive(bool active);

    [[nodiscard]] Transform& transform() const;
    [[nodiscard]] Scene& scene() const { return *m_scene; }

    // Adds a component; nullptr when the component refused to be created (the reason
    // is on the console) or the object is being destroyed.
    template <class C, class... Args>
    C* AddComponent(Args&&... args) {
        return static_cast<C*>(AddComponent(std::make_unique<C>(std::forward<Args>(args)...)));
    }
    Component* AddComponent(std::unique_ptr<Component> component);

    template <class C>
    [[nodiscard]] C* GetComponent() const {
        for (auto& c : m_components) {
            if (auto* match = dynamic_cast<C*>(c.get()); match && IsLive(match)) return match;
        }
        return nullptr;
    }
    template <class C>
    [[nodiscard]] std::vector<C*> GetComponents() const {
        std::vector<C*> found;
        for (auto& c : m_components) {
            if (auto* match = dynamic_cast<C*>(c.get()); match && IsLive(match)) found.push_back(match);
        }
        return found;
    }
    // This object's component, else the first found depth-first among its children.
    template <class C>
    [[nodiscard]] C* GetComponentInChildren(bool includeInactive = false) const {
        C* found = nullptr;
        VisitSubtree(includeInactive ? Reach::All : Reach::Active, [&](const SceneObject& object) {
            if (!found) found = object.GetComponent<C>();
            return !found;
        });
        return found;
    }
    // This object's components and its children's, depth-first.
    template <class C>
    [[nodiscard]] std::vector<C*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<C*> found;
        VisitSubtree(includeInactive ? Reach::All : Reach::Active, [&](const SceneObject& object) {
            for (C* c : object.GetComponents<C>()) found.push_back(c);
            return true;
        });
        return found;
    }

    // Which objects a walk reaches: all of them, or those active in the hierarchy (an
    // inactive object's subtree is skipped whole).
    enum class Reach { All, Active };
    // Visits this object and those under it, parents before their children and
    // children in order, without recursing. `visit(object)` answers whether to go on
    // into that object's children. The walk reads each object's children as it reaches
    // it; `visit` must not destroy or move objects.
    template <class Visit>
    void VisitSubtree(Reach reach, Visit&& visit) const {
        if (reach == Reach::Active && !activeInHierarchy()) return;
        std::vector<const SceneObject*> pending{this};
        while (!pending.empty()) {
            const SceneObject* object = pending.back();
            pending.pop_back();
            if (!visit(*object)) continue;
            for (auto child = object->m_children.rbegin(); child != object->m_children.rend(); ++child) {
                if (reach == Reach::All || ((*child)->m_activeSelf && !(*child)->m_destroying)) {
                    pending.push_back(child->get());
                }
            }
        }
    }
    template <class Visit>
    void VisitSubtree(Reach reach, Visit&& visit) {
        std::as_const(*this).VisitSubtree(
            reach, [&visit](const SceneObject& object) { return visit(const_cast<SceneObject&>(object)); });
    }

private:
    static bool IsLive(const Object* object) { return object->alive(); }

    friend class Component;
    friend class Engine;
    friend class Object;
    friend class Transform;

    SceneObject(std::string name, TransformKind kind);

    // Brings every component of the subtree in line with the active state: Awake,
    // OnEnable or OnDisable as needed.
    void RefreshActivation();
    // Takes the object out of its parent or scene and hands over its ownership.
    std::unique_ptr<SceneObject> Detach();
    // Puts the object (owned by `self`) last under `parent`, or last among the roots of `scene`.
    void AttachTo(SceneObject* parent, Scene& scene, std::unique_ptr<SceneObject> self);
    // The list this object sits in: its parent's children or its scene's roots.
    [[nodiscard]] std::vector<std::unique_ptr<SceneObject>>& siblings() const;
    void SetSceneOfSubtree(Scene& scene);
    // This object and everything under it, parents before their children.
    [[nodiscard]] std::vector<SceneObject*> Subtree();
    void DestroyNow();
    void DestroyComponent(Component& component);
    void DisableComponents();
    void NotifyDestroyComponents();

    std::string m_name;
    int m_layer = 0;
    bool m_activeSelf = true;
    bool m_destroying = false;
    Scene* m_scene = nullptr;
    SceneObject* m_parent = nullptr;
    std::vector<std::unique_ptr<SceneObject>> m_children;
    std::vector<std::unique_ptr<Component>> m_components;  // [0] is the transform
};

}  // namespace moon
