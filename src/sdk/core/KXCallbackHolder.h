#pragma once
// The receiver of SDK callback messages: a component on a scene object that survives
// scene loads, named "KXBackObj:" and the client class's qualified name. Init makes it
// once and registers it with the native side as the default callback target; the native
// side then sends every callback message to its method OnCallbackKX, which runs on the
// main thread and hands the text to the facade's onCallbackDefault.
//
// Instance answers none once the holder is destroyed (with the engine, in tests), so
// the next Init makes a new one. Main thread.

#include <functional>
#include <string>
#include <string_view>

#include "common/Log.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/NativeBridge.h"
#include "engine/SceneObject.h"
#include "sdk/core/KXValue.h"

namespace moon {

class KXCallbackHolder : public Component {
public:
    static constexpr std::string_view METHOD_NAME = "OnCallbackKX";
    static constexpr std::string_view OBJECT_PREFIX = "KXBackObj:";

    static inline Handle<KXCallbackHolder> Instance;

    // Makes the receiver for facade `Api` (a KXSDKApi) unless one exists; false when no
    // engine runs to hold it.
    template <class Api>
    static bool Init() {
        if (Instance) return true;
        if (!Engine::Exists()) {
            Log::Error("KXCallbackHolder: no engine runs; SDK callbacks cannot be received");
            return false;
        }
        SceneObject& object = SceneObject::Create(std::string(OBJECT_PREFIX) + std::string(Api::CLIENT_NAME));
        SceneObject::DontDestroyOnLoad(object);
        auto* holder = object.AddComponent<KXCallbackHolder>();
        if (!holder) return false;
        holder->m_forward = [](KXTextView str) { Api::onCallbackDefault(str); };
        Api::setCallbackDefault(METHOD_NAME, object.name());
        Instance = holder;
        return true;
    }

    void OnCallbackKX(const std::string& str);

protected:
    void OnAttach() override;
    void OnDestroy() override;

private:
    std::function<void(KXTextView)> m_forward;
};

}  // namespace moon
