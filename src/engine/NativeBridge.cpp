/*
 * Carries calls from the program to a replaceable platform bridge, and messages from the platform
 * back to components. Outgoing calls are recorded and passed to the installed implementation's Do
 * methods. Incoming messages go through the engine's main-thread queue, wait out their delay
 * there, and then reach the receivers registered for the named object and method. The receiver
 * list is separate from the bridge, so installing another bridge keeps the registrations.
 */
#include "engine/NativeBridge.h"

#include <fstream>
#include <sstream>
#include <utility>

#include "engine/Component.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"

namespace moon {
namespace {

// Empty until Install or the first Current() fills it.
std::unique_ptr<NativeBridge>& Installed() {
    static std::unique_ptr<NativeBridge> bridge;
    return bridge;
}

// The handle tests false once its component is gone, which is how stale entries are recognised.
struct ReceiverEntry {
    Handle<Component> component;
    std::string method;
    NativeBridge::Receiver receiver;
};

std::vector<ReceiverEntry>& Receivers() {
    static std::vector<ReceiverEntry> receivers;
    return receivers;
}

void PruneReceivers() {
    std::erase_if(Receivers(), [](const ReceiverEntry& entry) { return !entry.component; });
}

void Deliver(const NativeMessage& message) {
    // The name is resolved at delivery, not at sending, so an object created during the delay can
    // still receive the message.
    SceneObject* object = SceneObject::Find(message.objectName);
    if (!object) {
        Console::Write(ConsoleKind::Warning, "NativeBridge: no active object " + message.objectName + " for " +
                                                 message.method + "; the message is dropped");
        return;
    }
    PruneReceivers();
    // A receiver may register or remove receivers, so the matching ones are collected
    // first and each handle is checked again right before its call.
    std::vector<std::pair<Handle<Component>, NativeBridge::Receiver>> matching;
    // The prune just above lets this loop dereference each handle without a check.
    for (const ReceiverEntry& entry : Receivers()) {
        if (&entry.component->sceneObject() == object && entry.method == message.method) {
            matching.emplace_back(entry.component, entry.receiver);
        }
    }
    if (matching.empty()) {
        Console::Write(ConsoleKind::Warning, "NativeBridge: " + message.objectName + " has no receiver for " +
                                                 message.method + "; the message is dropped");
        return;
    }
    for (auto& [component, receiver] : matching) {
        // An earlier receiver in this loop may have destroyed this component. Receivers registered
        // during the loop wait for the next message.
        if (component) receiver(message.text);
    }
}

// Each frame of delay is one more trip through the main-thread queue, so nothing but
// the message itself has to outlive the bridge.
void PostAfter(NativeMessage message) {
    // The lambda is mutable because it counts its own copy of the message down and then moves it
    // on.
    Engine::Current().Post([message = std::move(message)]() mutable {
        // With delayFrames 2, the first two trips count down to 0 and the third delivers; with 0
        // the first trip delivers.
        if (message.delayFrames <= 0) {
            Deliver(message);
            return;
        }
        --message.delayFrames;
        if (Engine::Exists()) PostAfter(std::move(message));
    });
}

}  // namespace

NativeBridge& NativeBridge::Current() {
    auto& installed = Installed();
    // Without an installed bridge callers get the one from CreateNone, so they need no null check.
    if (!installed) installed = CreateNone();
    return *installed;
}

// Destroys the previous bridge, so references obtained from Current() must not be kept across this
// call. After installing nullptr, the next Current() falls back to CreateNone.
void NativeBridge::Install(std::unique_ptr<NativeBridge> bridge) { Installed() = std::move(bridge); }

std::expected<std::unique_ptr<NativeBridge>, std::string> NativeBridge::Create(const NativeBridgeOptions& options) {
    // A helper command wins over a simulator profile when both are set.
    if (!options.helperCommand.empty()) return CreateExternal(options.helperCommand);
    if (options.simulatorProfile.empty()) return CreateNone();
    std::ifstream file(options.simulatorProfile, std::ios::binary);
    if (!file) return std::unexpected("cannot read the simulator profile " + options.simulatorProfile);
    std::ostringstream text;
    text << file.rdbuf();
    auto bridge = CreateSimulator(text.str());
    // The path is put in front because the simulator is given only the text and cannot name the
    // file.
    if (!bridge) return std::unexpected(options.simulatorProfile + ": " + bridge.error());
    return bridge;
}

bool NativeBridge::HasClass(std::string_view className) { return DoHasClass(className); }

std::expected<NativeValue, std::string> NativeBridge::CallStatic(std::string_view className, std::string_view method,
                                                                 std::vector<std::string> args) {
    // Recorded before the call is made, so m_calls also holds calls that fail.
    m_calls.push_back({NativeCallKind::Static, std::string(className), std::string(method), std::move(args)});
    return DoCallStatic(m_calls.back());
}

std::expected<void, std::string> NativeBridge::CallActivity(std::string_view method, std::vector<std::string> args) {
    m_calls.push_back({NativeCallKind::Activity, {}, std::string(method), std::move(args)});
    return DoCallActivity(m_calls.back());
}

void NativeBridge::SendMessage(NativeMessage message) {
    // PostAfter reaches for Engine::Current() at once, so the engine's existence has to be checked
    // first.
    if (!Engine::Exists()) {
        Console::Write(ConsoleKind::Warning, "NativeBridge: no engine runs; the message for " + message.objectName +
                                                 "." + message.method + " is dropped");
        return;
    }
    PostAfter(std::move(message));
}

void NativeBridge::AddReceiver(Component& component, std::string method, Receiver receiver) {
    // Clearing dead entries on each registration keeps the list from growing as components come
    // and go.
    PruneReceivers();
    Receivers().push_back({Handle<Component>(&component), std::move(method), std::move(receiver)});
}

void NativeBridge::RemoveReceivers(const Component& component) {
    std::erase_if(Receivers(),
                  [&](const ReceiverEntry& entry) { return !entry.component || entry.component.get() == &component; });
}

}  // namespace moon
