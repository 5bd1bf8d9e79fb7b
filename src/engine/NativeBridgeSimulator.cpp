// The desktop bridge that answers in-process from a simulator profile.
#include "engine/NativeBridge.h"
#include "engine/NativeSimulator.h"

namespace moon {
namespace {

// Holds the simulator by value, because a callback target set by one static call has to be
// remembered for later ones.
class SimulatorBridge final : public NativeBridge {
public:
    explicit SimulatorBridge(NativeSimulator simulator) : m_simulator(std::move(simulator)) {}

protected:
    bool DoHasClass(std::string_view className) override { return m_simulator.HasClass(className); }
    std::expected<NativeValue, std::string> DoCallStatic(const NativeCall& call) override {
        NativeAnswer answer = m_simulator.CallStatic(call);
        // The simulator only returns the messages, so they are queued here, in order and before
        // the answer is handed back. SendMessage defers delivery to a later frame, so no receiver
        // runs inside this call.
        for (NativeMessage& message : answer.messages) SendMessage(std::move(message));
        return std::move(answer.value);
    }
    std::expected<void, std::string> DoCallActivity(const NativeCall& call) override {
        return m_simulator.CallActivity(call);
    }

private:
    NativeSimulator m_simulator;
};

}  // namespace

std::expected<std::unique_ptr<NativeBridge>, std::string> NativeBridge::CreateSimulator(std::string_view profileJson) {
    auto simulator = NativeSimulator::FromProfile(profileJson);
    // A bad profile yields its error text and no bridge.
    if (!simulator) return std::unexpected(simulator.error());
    return std::make_unique<SimulatorBridge>(std::move(*simulator));
}

}  // namespace moon
