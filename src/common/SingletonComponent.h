#pragma once
// The base of a component that exists once: someone places it on a scene object, and
// a second one of the same T is refused at creation ("Cannot have two instances of a
// SingletonComponent : T."), the first staying recorded. Instance() never creates one.
// The record is dropped when the recorded instance is destroyed, however that happens
// (its memory may outlive it a little, see CallGuard). Main thread only.
//
//   class MainControl : public SingletonComponent<MainControl> { ... };

#include <string_view>

#include "common/Log.h"
#include "common/detail/SingletonSupport.h"
#include "engine/Component.h"
#include "engine/Transform.h"

namespace moon {

template <class T>
class SingletonComponent : public Component {
public:
    [[nodiscard]] static T* Instance() { return static_cast<T*>(Recorded()); }
    [[nodiscard]] static bool Exists() { return Recorded() && s_exists; }
    static void SetExists(bool exists) { s_exists = exists; }
    // The instance exists and its scene object is active in the hierarchy.
    [[nodiscard]] static bool Active() { return Exists() && s_uniqueInstance->sceneObject().activeInHierarchy(); }

    [[nodiscard]] Transform& CachedTransform() {
        if (!_t) _t = &transform();
        return *_t;
    }
    // The component C of the child at `path` under this object; nullptr when either is missing.
    template <class C>
    [[nodiscard]] C* GetComponent(std::string_view path) {
        Transform* child = CachedTransform().Find(path);
        return child ? child->sceneObject().GetComponent<C>() : nullptr;
    }
    using Component::GetComponent;
    // The component C of this object, added when it has none.
    template <class C>
    C* AddComponent() {
        if (C* existing = sceneObject().GetComponent<C>()) return existing;
        return sceneObject().AddComponent<C>();
    }
    // Drops the record when this is the instance, then destroys the whole scene object.
    void DestroyImmediate() {
        ForgetIfRecorded();
        Object::DestroyImmediate(&sceneObject());
    }

protected:
    SingletonComponent() = default;
    ~SingletonComponent() override {
        ForgetIfRecorded();
        Log::Debug("关闭是panel" + detail::WithoutClone(name()));
    }

    void OnAttach() override {
        Log::Debug("这个是panel" + detail::WithoutClone(name()));
        if (Recorded() || !dynamic_cast<T*>(this)) detail::RefuseSecondInstance(typeid(T));
        s_uniqueInstance = this;
        s_exists = true;
    }

    // Drops the record when this is the instance (a destruction that must unregister
    // before it runs the rest of its teardown).
    void Unregister() { ForgetIfRecorded(); }

private:
    // The recorded instance, or nullptr once it has been destroyed.
    static SingletonComponent* Recorded() {
        if (s_uniqueInstance && !s_uniqueInstance->alive()) {
            s_uniqueInstance = nullptr;
            s_exists = false;
        }
        return s_uniqueInstance;
    }

    void ForgetIfRecorded() {
        if (s_uniqueInstance != this) return;
        s_uniqueInstance = nullptr;
        s_exists = false;
    }

    static inline SingletonComponent* s_uniqueInstance = nullptr;
    static inline bool s_exists = false;
    Transform* _t = nullptr;
};

}  // namespace moon
