/*
 * Downloads control files and launcher bundles and turns finished requests into text, pictures or
 * opened bundles. The downloads share one request slot, _wwwDown: a Begin method fills it and
 * sends, the coroutine awaits it, and an End method reads the result, reports progress and empties
 * the slot, so one download has to end before the next begins. LoadRootKeyTxt and LoadKeyTxt leave
 * their last request there for EndDownLoadTxt. getWebTxt and getWebTex instead take over a request
 * handed to them and do not touch the slot.
 */
#include "launcher/ControlFiles.h"

#include "common/FirstUtil.h"
#include "common/FormatText.h"
#include "common/Log.h"
#include "launcher/ContentHosts.h"
#include "launcher/ErrorInfo.h"
#include "telemetry/FirstRecordMsg.h"
#include "telemetry/MsgType.h"

namespace moon {

namespace {

constexpr std::string_view MAIN_HOST_ERROR = "MainHost Download Error:";
constexpr std::string_view BACKUP_HOST_ERROR = "BakHost Download Error:";

bool Succeeded(const WebRequest& www) { return www.result() == WebRequestResult::Success; }

void ReportLocalFailure(const std::string& url, const std::string& error) {
    std::string text = FormatText("loadUrl:{0} -- loadError:{1}", url, error);
    Log::Error(text);
    FirstRecordMsg::Error(text, MsgType::LoadLocalFileFail);
}

}  // namespace

Task ControlFiles::LoadRootKeyTxt(std::string updateUrl, std::string path, int percentAdd) {
    // The address is passed as a function, not as a string, so each attempt gets a new time token
    // and its own backup flag.
    return LoadWithAttempts(
        [updateUrl = std::move(updateUrl), path](bool isBakHost) { return ContentHosts::GetUrl(updateUrl, path, isBakHost); },
        percentAdd);
}

Task ControlFiles::LoadKeyTxt(std::string loadRootPath, std::string path, int percentAdd) {
    return LoadWithAttempts(
        [loadRootPath = std::move(loadRootPath), path](bool isBakHost) {
            return ContentHosts::GetUrl1(loadRootPath, path, isBakHost);
        },
        percentAdd);
}

// The function is taken by value and lives in the coroutine's frame across the waits. This object
// has to outlive the task as well, since the slot is read after each wait.
Task ControlFiles::LoadWithAttempts(std::function<std::string(bool)> address, int percentAdd) {
    // Two attempts on the current host; the third carries the backup flag, and its
    // request stays in _wwwDown whatever it brought.
    for (bool isBakHost : {false, false, true}) {
        // Building a flagged address may move the shared host switch, so it is done exactly once
        // per attempt. The request counts before its outcome is known: with a limit of 2, the
        // third flagged request brings the count to 3, resets it and switches the host for later
        // addresses.
        BeginDownLoad(address(isBakHost), percentAdd);
        co_await *_wwwDown;
        // The flag is tested first so that CheckEndLoad does not run on the last attempt. It would
        // report a failure as one of the main host and drop the request that EndDownLoadTxt still
        // has to read.
        if (isBakHost || CheckEndLoad()) co_return;
    }
}

// The progress share is only stored here and handed to onProgress when the download is ended.
void ControlFiles::BeginDownLoad(const std::string& url, int percentAdd) {
    FirstUtil::WriteLog("download file:" + url);
    _percentAdd = percentAdd;
    _wwwDown = WebRequest::Get(url);
    _wwwDown->Send();
}

// A successful request stays in the slot for EndDownLoadTxt; a failed one is reported and dropped,
// which leaves the slot empty for the next attempt.
bool ControlFiles::CheckEndLoad() {
    if (_wwwDown && Succeeded(*_wwwDown)) return true;
    std::string text = GetErrorInfo(MAIN_HOST_ERROR);
    Log::Error(text);
    FirstRecordMsg::Error(text, MsgType::MainHostKeyFile);
    _wwwDown.reset();
    return false;
}

// An empty result means a failure or an empty file alike; only the log and the report tell them
// apart. isBakHost affects nothing but how a failure is labelled.
std::string ControlFiles::EndDownLoadTxt(bool isKeyFile, bool isBakHost) {
    std::string result;
    if (!_wwwDown || !Succeeded(*_wwwDown)) {
        std::string text = GetErrorInfo(isBakHost ? BACKUP_HOST_ERROR : MAIN_HOST_ERROR);
        // For a file that is no key file the host makes no difference: the type is
        // DownLoadNetFileFail with either flag.
        int type = !isKeyFile ? MsgType::DownLoadNetFileFail
                              : (isBakHost ? MsgType::BakHostKeyFile : MsgType::MainHostKeyFile);
        Log::Error(text);
        FirstRecordMsg::Error(text, type);
    } else {
        FirstUtil::WriteLog("{0} download ok [{1}]", _wwwDown->url(), _wwwDown->downloadedBytes());
        result = std::string(_wwwDown->text());
    }
    // Progress is reported after a failure too, so the total still advances. The callback must not
    // begin another download, because the lines after it clear the share and the slot.
    if (onProgress) onProgress(_percentAdd);
    _percentAdd = 0;
    _wwwDown.reset();
    return result;
}

std::string ControlFiles::GetErrorInfo(std::string_view keyInfo) const {
    return _wwwDown ? GetErrorInfo2(*_wwwDown, keyInfo) : std::string(keyInfo) + "\n";
}

// The request is owned here and freed on return, so the text is copied out. A null request gives
// an empty text without a report.
std::string ControlFiles::getWebTxt(std::unique_ptr<WebRequest> www, bool isLocal, bool showLog) {
    if (!www || !Succeeded(*www)) {
        if (www) ReportLocalFailure(www->url(), www->error());
        return {};
    }
    std::string text(www->text());
    // Only local files are unscrambled, and only with a key above zero; with XorKey 0 the text is
    // returned as it was read.
    if (isLocal && FirstUtil::XorKey > 0) {
        Bytes bytes(text.begin(), text.end());
        if (auto unscrambled = FirstUtil::SimpleXor(bytes, FirstUtil::XorKeyStr); !unscrambled) {
            Log::Error("cannot unscramble " + www->url() + ": " + unscrambled.error());
            return {};
        }
        text.assign(bytes.begin(), bytes.end());
    }
    if (showLog) FirstUtil::WriteLog("WWW Value:" + text);
    return text;
}

std::shared_ptr<const Texture2D> ControlFiles::getWebTex(std::unique_ptr<WebRequest> www, bool isLocal) {
    if (!www || !Succeeded(*www)) {
        if (www) ReportLocalFailure(www->url(), www->error());
        return nullptr;
    }
    // Without scrambling the request itself has decoded the picture, which works only if it was
    // made as a picture request. The texture is copied because the request dies with this call.
    if (!isLocal || FirstUtil::XorKey <= 0) {
        if (const Texture2D* texture = www->texture()) return std::make_shared<Texture2D>(*texture);
        ReportLocalFailure(www->url(), "not a picture request");
        return nullptr;
    }
    // A scrambled packed picture arrives as bytes that do not decode until unscrambled.
    Bytes bytes = www->bytes();
    if (!FirstUtil::SimpleXor(bytes, FirstUtil::XorKeyStr)) return nullptr;
    auto texture = Texture2D::Decode(bytes);
    if (!texture) {
        ReportLocalFailure(www->url(), texture.error());
        return nullptr;
    }
    return std::make_shared<Texture2D>(std::move(*texture));
}

void ControlFiles::BeginDownLoadAb(const std::string& url, bool isLocal, int percentAdd) {
    FirstUtil::WriteLog("download file:" + url);
    _percentAdd = percentAdd;
    // A scrambled bundle cannot be opened as a bundle yet, so it is fetched as plain bytes and
    // unscrambled in EndLoadAssetBundle. Both calls must therefore be given the same isLocal.
    _wwwDown = isLocal && FirstUtil::XorKey > 0 ? WebRequest::Get(url) : WebRequest::GetAssetBundle(url);
    _wwwDown->Send();
}

// The result goes through a reference that is written after the wait, so the caller's variable
// must live until the task has finished. It becomes null when the load fails.
Task ControlFiles::LoadLauncherBundle(std::string name, std::shared_ptr<const LauncherBundle>& bundle,
                                      bool logSuccess) {
    bool isLocal = true;
    BeginDownLoadAb(FirstUtil::GetPath(name, isLocal), isLocal, 0);
    co_await *_wwwDown;
    bundle = EndLoadAssetBundle(isLocal, logSuccess);
}

std::shared_ptr<const LauncherBundle> ControlFiles::EndLoadAssetBundle(bool isLocal, bool logSuccess) {
    std::shared_ptr<const LauncherBundle> bundle;
    if (!_wwwDown || !Succeeded(*_wwwDown)) {
        std::string text = _wwwDown ? FormatText("WWW Download Error:{0} Error Msg:{1}", _wwwDown->url(), _wwwDown->error())
                                    : std::string("WWW Download Error: no request");
        Log::Error(text);
        FirstRecordMsg::Error(text, MsgType::LoadLocalFileFail);
    } else {
        Bytes bytes = _wwwDown->bytes();
        // An empty body counts as a failed read. The conditions run from left to right, so
        // SimpleXor changes the bytes only for a local file with a key above zero, and its failure
        // makes the read fail too.
        bool read = !bytes.empty() && (!isLocal || FirstUtil::XorKey <= 0 || FirstUtil::SimpleXor(bytes, FirstUtil::XorKeyStr));
        std::string sizeText = std::to_string(_wwwDown->downloadedBytes());
        if (!read) {
            std::string text = FormatText("WWW Download Exception:{0} The File Size:{1}", _wwwDown->url(), sizeText);
            Log::Error(text);
            FirstRecordMsg::Error(text, MsgType::LoadLocalFileFail);
        } else if (auto opened = AssetBundle::LoadFromMemory(std::move(bytes)); !opened) {
            std::string text = FormatText("WWW Download Exception:{0} The File Size:{1} Error Msg:{2}", _wwwDown->url(),
                                          sizeText, opened.error());
            Log::Error(text);
            FirstRecordMsg::Error(text, MsgType::LoadLocalFileFail);
        } else {
            if (logSuccess) FirstUtil::WriteLog("WWW Download Ok:{0} The File Size:{1}", _wwwDown->url(), sizeText);
            // The address is stored with the opened bundle because the request that holds it is
            // released below.
            bundle = std::make_shared<const LauncherBundle>(LauncherBundle{_wwwDown->url(), *opened});
        }
    }
    // Success and failure both end here, so the share is reported and the slot is emptied in
    // either case.
    if (onProgress) onProgress(_percentAdd);
    _percentAdd = 0;
    _wwwDown.reset();
    return bundle;
}

}  // namespace moon
