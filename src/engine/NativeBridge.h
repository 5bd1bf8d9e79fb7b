#pragma once
// The channel to the phone's native code as the framework sees it: static methods of a
// named native class, instance methods of the current activity, and text messages the
// native side addresses to a method of a named scene object (how it answers later).
// A desktop build has no native code, so the installed variant stands in for it: a
// simulator answering from a JSON profile (NativeSimulator.h), a helper process that
// speaks the same protocol as JSON lines over its stdin/stdout, or none at all, where no
// native class exists and every activity call fails. Create() is the one place that
// picks the variant.
//
// Main thread only. Calls are answered synchronously. Messages reach their receivers
// through Engine::Post, at the start of a later frame and never inside the call that
// caused them: the object is found by name as SceneObject::Find finds it when the
// message is due, and each receiving component's handle is checked before it is called.
// Every call made through a bridge is kept in its call log, in order.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace moon {

class Component;

// What a native method gives back: nothing, a text or a bool.
using NativeValue = std::variant<std::monostate, std::string, bool>;

enum class NativeCallKind { Static, Activity };

struct NativeCall {
    NativeCallKind kind = NativeCallKind::Static;
    std::string className;  // empty for activity calls
    std::string method;
    std::vector<std::string> args;
};

// A text for `method` of the scene object `objectName`, due `delayFrames` frames after
// the next one.
struct NativeMessage {
    std::string objectName;
    std::string method;
    std::string text;
    int delayFrames = 0;
};

struct NativeBridgeOptions {
    // A simulator profile file.
    std::string simulatorProfile;
    // A helper program and its arguments; wins over the profile when both are given.
    std::vector<std::string> helperCommand;
};

class NativeBridge {
public:
    virtual ~NativeBridge() = default;
    NativeBridge(const NativeBridge&) = delete;
    NativeBridge& operator=(const NativeBridge&) = delete;

    // The installed bridge; without one, the bridge of no native code.
    [[nodiscard]] static NativeBridge& Current();
    // nullptr goes back to no native code.
    static void Install(std::unique_ptr<NativeBridge> bridge);

    // The variant the options ask for: the helper, else the simulator, else none. An
    // unreadable profile or a helper that cannot start is an error.
    [[nodiscard]] static std::expected<std::unique_ptr<NativeBridge>, std::string> Create(
        const NativeBridgeOptions& options);
    [[nodiscard]] static std::unique_ptr<NativeBridge> CreateNone();
    [[nodiscard]] static std::expected<std::unique_ptr<NativeBridge>, std::string> CreateSimulator(
        std::string_view profileJson);
    [[nodiscard]] static std::expected<std::unique_ptr<NativeBridge>, std::string> CreateExternal(
        std::vector<std::string> command);

    // Whether the native class can be loaded (a Java class lookup).
    [[nodiscard]] bool HasClass(std::string_view className);
    // A static method of a native class; an error text when the class or the method is
    // missing or the native side failed.
    [[nodiscard]] std::expected<NativeValue, std::string> CallStatic(std::string_view className,
                                                                     std::string_view method,
                                                                     std::vector<std::string> args);
    // An instance method of the current activity, with text arguments.
    [[nodiscard]] std::expected<void, std::string> CallActivity(std::string_view method, std::vector<std::string> args);

    [[nodiscard]] const std::vector<NativeCall>& calls() const { return m_calls; }

    // Queues a message from the native side. Without an engine it is dropped with a
    // warning.
    static void SendMessage(NativeMessage message);

    using Receiver = std::function<void(const std::string& text)>;
    // `component` takes messages for `method` of its scene object, until it is
    // destroyed or RemoveReceivers runs. Several components of one object may take
    // the same method; each is called, in the order they registered.
    static void AddReceiver(Component& component, std::string method, Receiver receiver);
    static void RemoveReceivers(const Component& component);

protected:
    NativeBridge() = default;

    virtual bool DoHasClass(std::string_view className) = 0;
    virtual std::expected<NativeValue, std::string> DoCallStatic(const NativeCall& call) = 0;
    virtual std::expected<void, std::string> DoCallActivity(const NativeCall& call) = 0;

private:
    std::vector<NativeCall> m_calls;
};

}  // namespace moon
