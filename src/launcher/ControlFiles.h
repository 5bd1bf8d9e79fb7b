#pragma once
// The launcher's fetch of small control files (check.txt, version.txt, file lists) and
// of its own packed text files. A control file gets up to three attempts on the update
// host or the resource root — twice on the current host, then once with the backup
// flag — and every failed attempt is logged and reported; a packed file is read once.
// The request being fetched is kept in `_wwwDown` until it is finished. Each finished
// control file adds its progress share through `onProgress`.
//
// Used by the launcher's tasks on the main thread; the owner must outlive the tasks it
// starts from here (the launcher component owns both).

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Task.h"
#include "engine/Texture2D.h"
#include "engine/WebRequest.h"
#include "launcher/LauncherBundle.h"

namespace moon {

class ControlFiles {
public:
    // Called with the share of a control file when it is finished.
    std::function<void(int share)> onProgress;

    // Up to three attempts on the update host (ContentHosts::GetUrl).
    [[nodiscard]] Task LoadRootKeyTxt(std::string updateUrl, std::string path, int percentAdd);
    // The same on the resource root of the version being installed (ContentHosts::GetUrl1).
    [[nodiscard]] Task LoadKeyTxt(std::string loadRootPath, std::string path, int percentAdd);

    void BeginDownLoad(const std::string& url, int percentAdd);
    // True when `_wwwDown` succeeded; otherwise the failure is reported and the request
    // released.
    bool CheckEndLoad();
    // The text of `_wwwDown` (empty on failure, reported), the share added, the request
    // released.
    std::string EndDownLoadTxt(bool isKeyFile, bool isBakHost);
    // The error report text of `_wwwDown`; empty when there is none.
    [[nodiscard]] std::string GetErrorInfo(std::string_view keyInfo) const;

    // The text of a finished request for a launcher file; a packed file is unscrambled
    // first when packed files are scrambled. Empty on failure (logged, reported). The
    // request is released either way.
    static std::string getWebTxt(std::unique_ptr<WebRequest> www, bool isLocal, bool showLog);
    // The same for a picture; nothing on failure. A scrambled packed picture is requested
    // as plain bytes (WebRequest::Get): it decodes only once unscrambled.
    static std::shared_ptr<const Texture2D> getWebTex(std::unique_ptr<WebRequest> www, bool isLocal);

    // Requests a launcher bundle into `_wwwDown`: plain bytes when it is packed and
    // packed files are scrambled, else as a bundle.
    void BeginDownLoadAb(const std::string& url, bool isLocal, int percentAdd);
    // The bundle `_wwwDown` brought, unscrambled; nothing when the request failed or the
    // file is empty (both reported as LoadLocalFileFail). With `logSuccess` a bundle
    // read is logged with its size. The share is added and the request released.
    std::shared_ptr<const LauncherBundle> EndLoadAssetBundle(bool isLocal, bool logSuccess = true);
    // The launcher bundle `name` ("firstui/loadingview") from the out dir or the package,
    // into `bundle` (nothing when it cannot be read), with no progress share.
    [[nodiscard]] Task LoadLauncherBundle(std::string name, std::shared_ptr<const LauncherBundle>& bundle,
                                          bool logSuccess = true);

    std::unique_ptr<WebRequest> _wwwDown;
    int _percentAdd = 0;

private:
    Task LoadWithAttempts(std::function<std::string(bool isBakHost)> address, int percentAdd);
};

}  // namespace moon
