/*
 * Moves control from the launcher to the game in two stages. Awake copies the settings and gives
 * the file lists to the asset manager; the rest waits for the manager's completion callback, which
 * runs FirstInit, sets the game font and starts the Lua host. The settings are copied first, so
 * the scripts find them in place when they begin.
 */
#include "luahost/MainControl.h"

#include "assets/CommonUtil.h"
#include "assets/ResourceManager.h"
#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "common/GameDefine.h"
#include "common/GameSetting.h"
#include "common/Global.h"
#include "common/Log.h"
#include "launcher/UpdateWork.h"
#include "luahost/MainLua.h"
#include "telemetry/RecordMsg.h"

namespace moon {

namespace {

constexpr const char* GAME_FONT_ASSET = "gamefont";

}  // namespace

void MainControl::Awake() {
    FirstUtil::AddStepLog("10,MainControlAwake:");
    InitFirstUtil();
    InitCs();
}

void MainControl::InitFirstUtil() {
    // Comes before the copies, so whatever Init sets up cannot overwrite a value taken from the
    // launcher.
    GameSetting::Init();
    Global::OutVersion = FirstUtil::OutVersion;
    Global::PackVersion = FirstUtil::PackVersion;
    GameDefine::SDKName = FirstUtil::SDKName;
    GameDefine::isShowLog = FirstUtil::IsShowLog;
    GameDefine::UpdateUrl = FirstUtil::UpdateUrl;
    GameDefine::LoadRootPath = FirstUtil::LoadRootPath;
    GameDefine::CheckCtr = FirstUtil::CheckCtr;
    GameDefine::BgLoading = FirstUtil::BgLoading;
    GameDefine::CtrPara1 = FirstUtil::CtrPara1;
    GameDefine::CtrPara2 = FirstUtil::CtrPara2;
    GameDefine::IsMutLang = FirstUtil::IsMutLang;
    GameDefine::Langs = FirstUtil::Langs;
    GameDefine::CurrLang = FirstUtil::CurrLang;
}

void MainControl::InitCs() {
    RecordMsg::Init();
    ResourceManager* manager = ResourceManager::Instance();
    if (!manager) return;
    // The callback can outlive this component, so it holds a handle and not a bare pointer; once
    // the controller is gone, get() gives null and the start-up stops there.
    Handle<MainControl> self(this);
    manager->InitFileDic(FirstResource::AppFileDic().get(), FirstResource::SdFileDic().get(),
                         FirstResource::ServerFileDic().get(), [self] {
                             if (MainControl* control = self.get()) control->FirstInit();
                         });
    // The asset manager has copied what it needs; the launcher's lists go.
    FirstResource::_appFileDic = nullptr;
    FirstResource::_sdFileDic = nullptr;
    FirstResource::_serverFileDic = nullptr;
    FirstResource::_fileSizeDic = {};
    // The game font the launcher has open already serves the game too.
    if (const UpdateWork* launcher = UpdateWork::Instance.get(); launcher && launcher->FontAb) {
        // Skipped when the launcher is gone, has no font bundle open, or the bundle lacks this
        // asset; the manager is then given no font here.
        if (auto font = launcher->FontAb->bundle->LoadAsset(GAME_FONT_ASSET)) {
            manager->MualAddAsset(std::string(CommonUtil::GameFontPath), {nullptr, font}, 1);
        }
    }
}

void MainControl::FirstInit() {
    FirstUtil::AddStepLog("11,FirstInit:");
    CommonUtil::SetGameFont();
    InitLua();
}

void MainControl::InitLua() {
    _luaModule = AddComponent<MainLua>();
    // An empty handle means no host was attached, and the scripts' FirstInit is not called.
    if (MainLua* host = _luaModule.get()) host->FirstInit();
}

MainLua* MainControl::luaModule() const { return _luaModule.get(); }

}  // namespace moon
