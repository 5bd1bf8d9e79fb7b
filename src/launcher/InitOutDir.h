#pragma once
// Preparing the download directory at start-up. A missing out dir is made with its
// four state files (filelist.txt empty, version.txt a copy of the packed one,
// initPack.txt "0", packversion.txt the packed version). When the application package
// has changed since the out dir was last used, the out dir is marked as not holding the
// full content, and when its resources are older than the package's, every downloaded
// file the package now carries in another version is dropped from the out list.
// Main thread only.

#include <string_view>

namespace moon {

// `localVersion` and `localFileList` are the packed version.txt and filelist.txt texts.
void InitOutDir(std::string_view localVersion, std::string_view localFileList);

}  // namespace moon
