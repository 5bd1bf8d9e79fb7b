#pragma once
// The plain singleton base: exactly one process-wide T, made on first use with T's
// parameterless constructor, then T::Init(). Instance() may be called from any
// thread; the instance lives until the process ends.
//
//   class Global : public Singleton<Global> { ... };
//   Global::Instance().ResetData();

#include <atomic>
#include <memory>
#include <mutex>

namespace moon {

template <class T>
class Singleton {
public:
    [[nodiscard]] static bool Exists() { return s_instance.load(std::memory_order_acquire) != nullptr; }

    static T& Instance() {
        T* instance = s_instance.load(std::memory_order_acquire);
        if (instance) return *instance;
        std::lock_guard lock(_lock);
        instance = s_instance.load(std::memory_order_relaxed);
        if (!instance) {
            // A constructor that throws leaves no instance and releases the lock.
            s_owner = std::make_unique<T>();
            s_owner->Init();
            instance = s_owner.get();
            s_instance.store(instance, std::memory_order_release);
        }
        return *instance;
    }

    virtual ~Singleton() = default;

    // Runs once, right after construction; a virtual call from the base constructor
    // would not reach T, so Instance() makes it.
    virtual void Init() {}

protected:
    Singleton() = default;
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

private:
    static inline std::mutex _lock;
    static inline std::unique_ptr<T> s_owner;
    static inline std::atomic<T*> s_instance{nullptr};
};

}  // namespace moon
