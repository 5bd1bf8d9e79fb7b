// The bridge of a build without native code: no class loads, so the SDK's clients
// answer none and false without calling, and every activity call fails.
#include "engine/NativeBridge.h"

namespace moon {
namespace {

class NoNativeBridge final : public NativeBridge {
protected:
    bool DoHasClass(std::string_view) override { return false; }
    std::expected<NativeValue, std::string> DoCallStatic(const NativeCall& call) override {
        return std::unexpected("no native code: class " + call.className + " is not available");
    }
    std::expected<void, std::string> DoCallActivity(const NativeCall& call) override {
        return std::unexpected("no native code: the activity has no method " + call.method);
    }
};

}  // namespace

std::unique_ptr<NativeBridge> NativeBridge::CreateNone() { return std::make_unique<NoNativeBridge>(); }

}  // namespace moon
