#pragma once
// The base of everything the engine owns (scene objects and components) and the
// handle others hold on it. An object is owned by its scene or its scene object;
// whoever else refers to it keeps a Handle<T>, which answers nullptr once the object
// has been destroyed, so code that resumes later (a task, a worker's completion posted
// to the main thread) checks its handles and never touches freed memory.
// Main thread only.

#include <cassert>
#include <memory>
#include <type_traits>

namespace moon {

namespace detail {
struct ObjectLife {
    bool alive = true;
};
}  // namespace detail

class Object {
public:
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    [[nodiscard]] int instanceId() const { return m_instanceId; }
    // False from the moment destruction starts.
    [[nodiscard]] bool alive() const { return m_life->alive; }

    // Destroys the object at the end of the current frame (a scene object with its
    // children and components).
    static void Destroy(Object* object);
    // Destroys it now: OnDisable and OnDestroy run and handles answer nullptr before it
    // returns. Its memory is freed before it returns too, unless code that may still use
    // the object is running (see CallGuard): then at the end of that code's frame.
    static void DestroyImmediate(Object* object);

protected:
    Object();
    void MarkDestroyed() { m_life->alive = false; }

private:
    template <class T>
    friend class Handle;

    std::shared_ptr<detail::ObjectLife> m_life;
    int m_instanceId;
};

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* object) {
        if (object) {
            m_life = static_cast<const Object*>(object)->m_life;
            m_object = object;
        }
    }
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Handle(const Handle<U>& other) : Handle(other.get()) {}

    [[nodiscard]] T* get() const { return m_life && m_life->alive ? m_object : nullptr; }
    T* operator->() const {
        T* object = get();
        assert(object && "Handle used after its object was destroyed");
        return object;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }

    friend bool operator==(const Handle& a, const Handle& b) { return a.get() == b.get(); }

private:
    std::shared_ptr<detail::ObjectLife> m_life;
    T* m_object = nullptr;
};

}  // namespace moon
