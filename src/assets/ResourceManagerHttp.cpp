// ResourceManager: the plain HTTP services the scripts use (texts, bytes, pictures and
// bundles by address, key files and server lists, audio banks, form posts).

#include "assets/ResourceManager.h"
#include "assets/Util.h"
#include "assets/detail/LogAndReport.h"
#include "common/FirstUtil.h"
#include "common/FormatText.h"
#include "engine/WebRequest.h"
#include "launcher/ErrorInfo.h"
#include "telemetry/RecordMsg.h"
#include "telemetry/RecordType.h"

namespace moon {

namespace {

// These numbers come in as plain ints from the script-facing methods, so nothing limits them to
// the four names; FetchKeyFile also compares against BYTES, where 2 marks a server list.
enum LoadType { TEXT = 1, BYTES = 2, TEXTURE = 3, BUNDLE = 4 };

// Texts, bytes and unknown numbers share the plain GET; an unknown number is still fetched, and
// ObjectOf then turns its response into nothing.
std::unique_ptr<WebRequest> RequestFor(const std::string& path, int loadType) {
    if (loadType == BUNDLE) return WebRequest::GetAssetBundle(path);
    if (loadType == TEXTURE) return WebRequest::GetTexture(path);
    return WebRequest::Get(path);
}

// Expects a request that has succeeded. A picture without a texture or a bundle that does not open
// gives an empty object, so a callback can receive nothing from a successful request, with no log
// or report from here.
HttpObject ObjectOf(const WebRequest& www, int loadType) {
    switch (loadType) {
        case TEXT: return std::string(www.text());
        case BYTES: return www.bytes();
        case TEXTURE:
            if (const Texture2D* texture = www.texture()) return std::make_shared<TextureAsset>("", *texture);
            return {};
        case BUNDLE:
            if (auto bundle = AssetBundle::LoadFromMemory(www.bytes())) return *bundle;
            return {};
        default: return {};
    }
}

}  // namespace

void ResourceManager::GetStreamTxt(const std::string& path, HttpCallBack callBack) {
    StartTask(FetchText(path, std::move(callBack)));
}

// The parameters are values because the coroutine goes on after GetStreamTxt has returned, when
// references to its arguments could be dangling.
Task ResourceManager::FetchText(std::string path, HttpCallBack callBack) {
    auto www = WebRequest::Get(path);
    www->Send();
    co_await *www;
    if (www->result() != WebRequestResult::Success) {
        if (callBack) callBack({}, path);
        co_return;
    }
    // A copy, since the descrambling below rewrites the buffer in place; with a key of 0 or less
    // the text is handed over as received.
    Bytes bytes = www->bytes();
    if (FirstUtil::XorKey > 0) (void)Util::SimpleXor(bytes, FirstUtil::XorKeyStr);
    if (callBack) callBack(std::string(AsText(bytes)), path);
}

void ResourceManager::LoadHttpAsset(const std::string& path, int loadType, HttpCallBack callBack) {
    StartTask(FetchHttp(path, loadType, Reporting::Logged, std::move(callBack)));
}

void ResourceManager::LoadHttpAssetNotLog(const std::string& path, int loadType, HttpCallBack callBack) {
    StartTask(FetchHttp(path, loadType, Reporting::Silent, std::move(callBack)));
}

void ResourceManager::LoadHttpAssetByWWW(const std::string& path, int loadType, HttpCallBack callBack) {
    StartTask(FetchHttp(path, loadType, Reporting::OneShot, std::move(callBack)));
}

// Shared body of the three LoadHttpAsset variants, which differ in how a failure is reported. With
// Silent the caller's empty object is the one sign of it.
Task ResourceManager::FetchHttp(std::string path, int loadType, Reporting reporting, HttpCallBack callBack) {
    auto www = RequestFor(path, loadType);
    www->Send();
    co_await *www;
    if (www->result() == WebRequestResult::Success) {
        if (callBack) callBack(ObjectOf(*www, loadType), path);
        co_return;
    }
    // The one-shot fetch reports before it answers; the others answer first.
    if (reporting == Reporting::OneShot) {
        // This message names the path as requested, while the Logged one below takes the address
        // from the request.
        detail::LogAndReport(FormatText("Error Path:{0}||Error Msg:{1}", path, www->error()), RecordType::DownNetResFail);
    }
    if (callBack) callBack({}, path);
    if (reporting == Reporting::Logged) {
        detail::LogAndReport(FormatText("{0} download error: {1}", www->url(), www->error()), RecordType::DownNetResFail);
    }
}

void ResourceManager::LoadKeyFile(const std::string& path, int loadType, bool isBakHost, HttpCallBack callBack) {
    StartTask(FetchKeyFile(path, loadType, isBakHost, std::move(callBack)));
}

// The success branch hands over text whatever the load type; that number matters just for choosing
// the failure record.
Task ResourceManager::FetchKeyFile(std::string path, int loadType, bool isBakHost, HttpCallBack callBack) {
    auto www = WebRequest::Get(path);
    www->Send();
    co_await *www;
    if (www->result() == WebRequestResult::Success) {
        if (callBack) callBack(std::string(www->text()), path);
        co_return;
    }
    if (callBack) callBack({}, path);
    // Two flags pick one of four records: load type 2 on the backup host gives BakHostServerList,
    // load type 1 on the main host gives MainHostKeyFile.
    bool serverList = loadType == BYTES;
    int type = isBakHost ? (serverList ? RecordType::BakHostServerList : RecordType::BakHostKeyFile)
                         : (serverList ? RecordType::MainHostServerList : RecordType::MainHostKeyFile);
    detail::LogAndReport(GetErrorInfo2(*www, isBakHost ? "BakHost Download Error:" : "MainHost Download Error:"), type);
}

void ResourceManager::GetBankPath(const std::string& path, TextCallBack callBack) {
    const std::string& target = Util::GetTargetPath();
    // The server index is asked first because an entry there means that the packed or downloaded
    // copy, if there is one, is out of date. Reversing the tests would hand out the old bank. A
    // path in none of the indexes ends in the package branch.
    if (auto server = serverFileDic.find(path); server != serverFileDic.end()) {
        StartTask(FetchBank(path, server->second, std::move(callBack)));
    } else if (sdFileDic.contains(path)) {
        if (callBack) callBack(FormatText("{0}{1}/{2}", Util::OutDir(), target, path));
    } else if (callBack) {
        // The banks packed with the application: its platform folder in the package.
        callBack(Util::GetStreamingAssetsPath() + path);
    }
}

Task ResourceManager::FetchBank(std::string path, std::string needCRC, TextCallBack callBack) {
    const std::string serverPath = FormatText("{0}/{1}", Util::GetTargetPath(), path);
    auto www = WebRequest::Get(ChangeHttpPath(serverPath, needCRC, false));
    www->Send();
    co_await *www;
    std::optional<std::string> location;
    if (www->result() != WebRequestResult::Success) {
        detail::LogAndReport(FormatText("{0} download error: {1}", www->url(), www->error()), RecordType::DownNetResFail);
    } else if (std::string received = FirstUtil::Crc32(www->text()); received != needCRC) {
        detail::LogAndReport(FormatText("{0} crc error! down:{1}  need:{2}", path, received, needCRC),
                             RecordType::CrcError);
    } else if (WriteOutFile(serverPath, www->bytes())) {
        StoreDownloaded(path, needCRC);
        location = FormatText("{0}{1}/{2}", Util::OutDir(), Util::GetTargetPath(), path);
    }
    if (callBack) callBack(location);
}

// The form is encoded before the task starts, so the task keeps no reference to the caller's list.
void ResourceManager::FormPost(const std::string& url, const std::vector<std::pair<std::string, std::string>>& form,
                               TextCallBack callBack) {
    StartTask(PostForm(url, WebRequest::FormBody(form), std::move(callBack)));
}

Task ResourceManager::PostForm(std::string url, std::string body, TextCallBack callBack) {
    auto www = WebRequest::Post(url, std::move(body));
    www->Send();
    co_await *www;
    if (www->result() == WebRequestResult::Success) {
        if (callBack) callBack(std::string(www->text()));
        co_return;
    }
    // No value means failure; a successful response with an empty body arrives as an empty string
    // instead.
    if (callBack) callBack(std::nullopt);
    RecordMsg::Error(RecordType::DownNetResFail, FormatText("{0} Post error: {1}", url, www->error()));
}

}  // namespace moon
