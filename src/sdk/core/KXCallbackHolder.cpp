/*
 * Receives native callback messages from attach to destroy and hands each text to the stored
 * function.
 */
#include "sdk/core/KXCallbackHolder.h"

namespace moon {

void KXCallbackHolder::OnCallbackKX(const std::string& str) {
    // Init sets m_forward only after AddComponent returns.
    if (m_forward) m_forward(str);
}

void KXCallbackHolder::OnAttach() {
    NativeBridge::AddReceiver(*this, std::string(METHOD_NAME), [this](const std::string& text) { OnCallbackKX(text); });
}

void KXCallbackHolder::OnDestroy() { NativeBridge::RemoveReceivers(*this); }

}  // namespace moon
