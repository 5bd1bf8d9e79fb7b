// The launcher's start-up sequence: the packed and downloaded settings, the out dir,
// the language and the file lists, read as launcher files through web requests so a
// packed file inside a zip and a downloaded one in the out dir are read alike.

#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "common/FormatText.h"
#include "common/Log.h"
#include "launcher/ContentHosts.h"
#include "launcher/FirstLang.h"
#include "launcher/InitOutDir.h"
#include "launcher/UpdateWork.h"
#include "sdk/platform/FLog.h"
#include "sdk/platform/IOSSDK.h"
#include "telemetry/MsgType.h"
#include "telemetry/NewerEventMgr.h"
#include "telemetry/RecordMsg.h"

namespace moon {

Task UpdateWork::ReadText(std::string name, FileSource source, std::string& text) {
    bool isLocal = true;
    std::string url = source == FileSource::Packed ? FirstUtil::GetStreamingAssetsPathNoTarget(name)
                                                   : FirstUtil::GetPathNoTarget(name, isLocal);
    auto www = WebRequest::Get(url);
    www->Send();
    co_await *www;
    text = ControlFiles::getWebTxt(std::move(www), isLocal, false);
}

Task UpdateWork::ReadKeyFile() {
    std::string name = FirstUtil::KeyDicStr.empty() ? std::string("key.txt") : FirstUtil::KeyDicStr;
    bool isLocal = true;
    std::string url = FirstUtil::GetPathNoTarget(name, isLocal);
    auto www = WebRequest::Get(url);
    www->Send();
    co_await *www;
    if (www->result() != WebRequestResult::Success) {
        std::string text = FormatText("Error Path:{0}||Error Msg:{1}", url, www->error());
        Log::Error(text);
        RecordMsg::Error(MsgType::LoadLocalFileFail, text);
        co_return;
    }
    // A key file in the out dir was downloaded with the content it describes and is
    // read by the asset manager, not here.
    if (!isLocal) co_return;
    FirstResource::ReadKeyFile(ControlFiles::getWebTxt(std::move(www), true, false));
}

Task UpdateWork::InitInfos() {
    IOSSDK::Call("InitSdk", std::nullopt);
    FLog::logloadStartBeforeLogin();
    FirstUtil::CheckiOSVersion();

    if (FirstUtil::XorKey > 0) co_await ReadKeyFile();

    co_await ReadText("version.txt", FileSource::Packed, localVersion);
    co_await ReadText("gameDefine.txt", FileSource::Packed, localGameDefine);
    co_await ReadText("ConstDefine.txt", FileSource::Packed, localConst);
    co_await ReadText("filelist.txt", FileSource::Packed, loccalFileList);
    FirstUtil::ApplyPackedSettings(localVersion, localGameDefine, localConst);
    _sdkName = FirstUtil::SDKName;

    NewerEventMgr::Init();
    NewerEventMgr::Send(NewerEventId::StartGame);

    ContentHosts::InitBakHost(FirstUtil::updateUrlTemplate);
    FirstUtil::InitLanguage();
    InitOutDir(localVersion, loccalFileList);

    std::string initPack;
    co_await ReadText("initPack.txt", FileSource::OutOrPacked, initPack);
    isInitPack = initPack == "1";

    co_await ReadText("version.txt", FileSource::OutOrPacked, outLocalVersion);
    co_await ReadText("gameDefine.txt", FileSource::OutOrPacked, outLocalGameDefine);
    co_await ReadText("filelist.txt", FileSource::OutOrPacked, outloccalFileList);

    std::string firstLang;
    co_await ReadText(FirstUtil::GetFirstLangPath(), FileSource::OutOrPacked, firstLang);
    FirstLang::InitLang(firstLang);

    if (!isInitPack) {
        std::string priority;
        co_await ReadText("Priority.txt", FileSource::OutOrPacked, priority);
        FirstResource::ReadPriorityList(priority);
    }

    FirstUtil::WriteLog("InitFilstInfo");
    FirstUtil::ApplyOutSettings(outLocalVersion, outLocalGameDefine);
    // The out gameDefine.txt may have named another update address.
    FirstUtil::UpdateUrl = FirstUtil::updateUrlTemplate;

    CheckKxSdkInit();

    FirstResource::InitAppFileList(std::move(loccalFileList));
    FirstResource::InitServerFileList({});
    FirstResource::InitSdFileList(std::move(outloccalFileList));

    for (std::string* raw : {&localVersion, &outLocalVersion, &localGameDefine, &localConst, &outLocalGameDefine,
                             &loccalFileList, &outloccalFileList}) {
        raw->clear();
        raw->shrink_to_fit();
    }
    StartLauncherTask(WorkerUI());
}

}  // namespace moon
