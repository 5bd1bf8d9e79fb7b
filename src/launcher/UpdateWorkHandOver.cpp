// The hand-over: the script-bundle override the check list may name, then the main
// controller on "MainController". The launcher stays alive afterwards and only lets
// its reporters send.

#include <filesystem>

#include "common/FirstUtil.h"
#include "common/FormatText.h"
#include "common/Log.h"
#include "launcher/ContentHosts.h"
#include "launcher/ErrorInfo.h"
#include "launcher/FirstLang.h"
#include "launcher/OutDirFiles.h"
#include "launcher/UpdateWork.h"
#include "sdk/platform/FLog.h"
#include "telemetry/FirstRecordMsg.h"
#include "telemetry/MsgType.h"
#include "telemetry/NewerEventMgr.h"

namespace moon {

namespace {

constexpr const char* MAIN_CONTROLLER = "MainController";
constexpr const char* SCRIPT_BUNDLE_NAME = "lua_main.ab";

// The override is stored where the script loader looks for the script bundle: beside
// the overriding file, under the bundle's own name.
std::string ScriptBundleKey(const std::string& luaMainUrl) {
    return std::filesystem::path(luaMainUrl).replace_filename(SCRIPT_BUNDLE_NAME).generic_string();
}

}  // namespace

Task UpdateWork::LoadScenes() {
    NewerEventMgr::Send(NewerEventId::CheckUpdateFinish);
    const std::string& luaMainUrl = checkList.luaMainUrl;
    const std::string& luaMainCrc = checkList.luaMainCrc;
    if (!luaMainUrl.empty() && !luaMainCrc.empty() && !loadRootPath.empty()) {
        auto www = WebRequest::Get(ContentHosts::changePath(loadRootPath, luaMainUrl, luaMainCrc, false));
        www->Send();
        co_await *www;
        if (www->result() != WebRequestResult::Success) {
            FirstRecordMsg::Error(GetErrorInfo2(*www, "Host Update Res:"), MsgType::DownLoadNetFileFail);
            SetInfoTip(FirstLang::FIRST_MSG_12 + luaMainUrl);
            co_return;
        }
        std::string received = FirstUtil::Crc32(www->text());
        if (received != luaMainCrc) {
            std::string text = FormatText("{0} crc error! down:{1}  need:{2}", luaMainUrl, received, luaMainCrc);
            Log::Error(text);
            FirstRecordMsg::Error(text, MsgType::CrcError);
            SetInfoTip(FirstLang::FIRST_MSG_13 + luaMainUrl);
            co_return;
        }
        if (!OutDirFiles::WriteOutFile(ScriptBundleKey(luaMainUrl), www->bytes())) {
            SetInfoTip(FirstLang::FIRST_MSG_20 + luaMainUrl);
            co_return;
        }
    }
    FirstUtil::AddStepLog("9,LoadScene:");
    FLog::logloadFinishBeforeLogin();
    SceneObject* mainController = SceneObject::Find(MAIN_CONTROLLER);
    if (!mainController) {
        Log::Error("LoadScenes: the start scene has no \"MainController\" object");
        co_return;
    }
    if (AttachMainControl) {
        AttachMainControl(*mainController);
    } else {
        Log::Warn("LoadScenes: no main controller is installed");
    }
    m_handedOver = true;
}

}  // namespace moon
