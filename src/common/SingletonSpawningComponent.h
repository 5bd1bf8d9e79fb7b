#pragma once
// The base of a component that exists once and makes itself on first use: Instance()
// creates a scene object "Singleton " + T's name with a T on it, kept across scene
// loads. While the application quits, or when no engine runs, Instance() answers
// nullptr and creates nothing. A second T placed by hand is refused at creation. Once
// the instance is destroyed, the next Instance() makes a new one. Main thread only.
//
//   class ResourceManager : public SingletonSpawningComponent<ResourceManager> { ... };

#include "common/TypeName.h"
#include "common/detail/SingletonSupport.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"

namespace moon {

template <class T>
class SingletonSpawningComponent : public Component {
public:
    static T* Instance() {
        ForgetDestroyed();
        if (!s_exists) {
            if (applicationQuitting()) return nullptr;
            auto& object = SceneObject::Create("Singleton " + TypeName(typeid(T)));
            object.AddComponent<T>();
            SceneObject::DontDestroyOnLoad(object);
            s_exists = s_uniqueInstance != nullptr;
        }
        return static_cast<T*>(s_uniqueInstance);
    }
    [[nodiscard]] static bool Exists() {
        ForgetDestroyed();
        return s_exists;
    }
    static void SetExists(bool exists) { s_exists = exists; }
    // The engine is quitting or not running: no instance is made any more.
    [[nodiscard]] static bool applicationQuitting() { return !Engine::Exists() || Engine::Current().quitting(); }

protected:
    SingletonSpawningComponent() = default;
    ~SingletonSpawningComponent() override {
        if (s_uniqueInstance != this) return;
        s_uniqueInstance = nullptr;
        s_exists = false;
    }

    void OnAttach() override {
        ForgetDestroyed();
        if (s_uniqueInstance || !dynamic_cast<T*>(this)) detail::RefuseSecondInstance(typeid(T));
        s_uniqueInstance = this;
    }

private:
    // A destroyed instance may still be in memory for a moment (CallGuard); it is no
    // longer the instance.
    static void ForgetDestroyed() {
        if (!s_uniqueInstance || s_uniqueInstance->alive()) return;
        s_uniqueInstance = nullptr;
        s_exists = false;
    }

    static inline SingletonSpawningComponent* s_uniqueInstance = nullptr;
    static inline bool s_exists = false;
};

}  // namespace moon
