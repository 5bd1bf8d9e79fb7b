#pragma once
// One load record per requested resource path: which bundle file holds it, where that
// bundle is loaded from (the server, the out dir or the package), the asset to take out
// of it and the checksum a download must match. Made once per path, when it is first
// requested, from the asset manager's indexes at that moment, and never resolved again.
// A path no index knows gets an empty loadPath, with one error line and one
// AssetNotExist report. Main thread.

#include <optional>
#include <string>
#include <string_view>

namespace moon {

class LoadResourceInfo {
public:
    // The record of `path`: `type` 0 asks for the bundle's main asset, any other value
    // for the bundle itself; `isDependency` marks a bundle name taken from the manifest,
    // which is already in its final form.
    LoadResourceInfo(std::string_view path, int type, bool isDependency = false);

    std::string bundlePath;            // relative to the platform folder, lower case, ".ab"
    std::string loadPath;              // where the bundle is loaded from; empty: nowhere
    std::string orialPath;             // the path as requested
    std::optional<std::string> name;   // type 0: the asset's name, in the requested case
    int type = 0;
    std::optional<std::string> needCRC;  // the server checksum when the bundle must be downloaded
    bool isLocal = false;                // loaded from the application package
};

}  // namespace moon
