// The launcher's two SDK conversations: the SDK's own start, which the version check
// does not wait for, and the SDK's package-update query, which may hold the hand-over.
// Answers arrive on the main thread at any point of the check and only set fields.

#include "common/FirstUtil.h"
#include "common/FormatText.h"
#include "common/Log.h"
#include "launcher/UpdateWork.h"
#include "sdk/core/StateCodes.h"
#include "sdk/platform/KXSDK.h"
#include "sdk/platform/PlatformUtil.h"
#include "telemetry/FirstRecordMsg.h"
#include "telemetry/MsgType.h"

namespace moon {

namespace {

constexpr int SDK_SUCCESS = 1;

}  // namespace

void UpdateWork::CheckKxSdkInit() {
    KXParam param;
    Handle<UpdateWork> self(this);
    KXSDK::invoke("setCallbackInitState", &param, [self](std::int32_t code, const KXText& msg, const KXText& dataStr) {
        if (code == SDK_SUCCESS) {
            FirstUtil::KXInitState = 1;
            FirstRecordMsg::SetPlatformInfo();
            if (UpdateWork* work = self.get()) work->CheckUpdate();
            return;
        }
        FirstUtil::KXInitState = -1;
        std::string text = FormatText("initFail: Msg:{0} dataStr:{1}", msg.value_or(""), dataStr.value_or(""));
        Log::Error(text);
        FirstRecordMsg::Error(text, MsgType::KxInitFail);
        if (UpdateWork* work = self.get()) work->isKxInitFail = true;
        FirstRecordMsg::SetPlatformInfo();
    });
}

void UpdateWork::CheckUpdate() {
    IsStopUpdate = false;
    if (FirstUtil::DefaultLang != "cn") return;
    KXParam param;
    KXSDK::invoke("checkUpdate", &param, [](std::int32_t code, const KXText&, const KXText& dataStr) {
        auto data = PlatformUtil::GetKXParam(dataStr);
        auto field = [&data](std::string_view key) { return data ? data->get(key).value_or("") : std::string(); };
        switch (code) {
        case UpdateStateCode::SHOW_NORMAL_UPDATE:
            FirstUtil::WriteLog("checkUpdate: optional package {0} {1}", field("version"), field("url"));
            break;
        case UpdateStateCode::SHOW_FORCE_UPDATE:
            FirstUtil::WriteLog("checkUpdate: forced package {0} {1} size {2}", field("version"), field("url"),
                                field("size"));
            IsStopUpdate = true;
            break;
        case UpdateStateCode::CANCEL_FORCE_UPDATE:
            FirstUtil::ReleaseAndExit(false);
            break;
        default:
            break;
        }
    });
}

}  // namespace moon
