#pragma once
// Writes one version of a content source into a content server's tree:
//
//   <root>/version.txt                 first line: the version written last
//   <root>/check.txt                   settings/check.txt, or empty
//   <root>/<version>/                  the version's resource root, or with languages
//   <root>/<version>/<code>/           one resource root per language, the same files:
//       filelist.txt                   every file
//       basefilelist.txt               the files needed before the game starts
//       basefilelist_little.txt        the same for small-package builds
//       <key>                          every file under its key ("Android/lua/lua_main.ab")
//
// Server files are never scrambled. The caller stages the version folder (StagedPath)
// and, once it is in place, writes the root files, version.txt last, so a client never
// sees a version whose files are not all there. Other versions' folders are left as
// they are: a server carries several. One thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "packer/ContentSource.h"

namespace moon::tools {

struct ServerSummary {
    std::vector<std::string> roots;  // resource roots below the server root: "1.0.0" or "1.0.0/en" …
    std::size_t files = 0;           // in each root
    std::uint64_t totalKB = 0;       // their listed sizes added up, per root
    std::size_t baseFiles = 0;
    std::size_t baseLittleFiles = 0;
};

// The version folder's content, written into `folder`.
[[nodiscard]] std::expected<ServerSummary, std::string> WriteVersionFolder(const ContentSource& source,
                                                                           const std::filesystem::path& folder);
// check.txt, then version.txt naming the source's version, each staged and renamed.
[[nodiscard]] std::expected<void, std::string> WriteServerRootFiles(const ContentSource& source,
                                                                    const std::filesystem::path& root);

}  // namespace moon::tools
