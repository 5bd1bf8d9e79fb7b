#pragma once
// The main controller: attached by the launcher's hand-over to the start scene's
// "MainController" object, it takes over from the launcher. At creation it copies the
// launcher's settings into the scripts' holders, starts the main-phase reporter and
// hands the launcher's file lists to the asset manager; when the asset manager has
// finished its start-up (FirstInit) it attaches the Lua host on the same object and
// lets the scripts begin. Main thread.

#include "common/SingletonComponent.h"
#include "engine/Object.h"

namespace moon {

class MainLua;

class MainControl final : public SingletonComponent<MainControl> {
public:
    // The asset manager's completion: the Lua host is attached and the scripts'
    // FirstInit runs.
    void FirstInit();

    // The launcher's settings into GameSetting, Global and GameDefine.
    void InitFirstUtil();
    // The main-phase reporter and the hand-over of the file lists to the asset manager,
    // whose start-up ends in FirstInit.
    void InitCs();
    // Attaches the Lua host (an existing one is reused) and calls its FirstInit.
    void InitLua();

    [[nodiscard]] MainLua* luaModule() const;

protected:
    void Awake() override;

private:
    Handle<MainLua> _luaModule;
};

}  // namespace moon
