#pragma once
// The main controller: attached by the launcher's hand-over to the start scene's
// "MainController" object, it takes over from the launcher and will start the Lua
// host. For now it only records that the hand-over arrived, which is the end of what
// a headless run drives. Main thread.

#include "engine/Component.h"

namespace moon {

class MainControl final : public Component {
protected:
    void Awake() override;
};

}  // namespace moon
