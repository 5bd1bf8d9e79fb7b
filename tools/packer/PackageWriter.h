#pragma once
// Writes the application package of a content source: a zip whose "assets/" folder
// holds every packed resource under its key ("assets/Android/lua/lua_main.ab"),
// filelist.txt listing those resources, version.txt ("version=" + version) and the
// settings files (gameDefine.txt … Langs/<code>/FirstLang.txt, Loading/bg_loading.png)
// and the built-in resources below "assets/Resources/".
//
// With a scramble key every entry but the built-in resources (which the engine reads
// as they are) is stored scrambled with FirstUtil::SimpleXor, the
// way the launcher unscrambles packed files; filelist.txt still carries the checksums
// of the plain bytes, which the device compares with the server's unscrambled files.
// Entries are in byte order of their names, dated 1980-01-01 00:00 with the same
// attributes and compression, so one source always gives the same bytes. Resources of
// files/ are read one at a time while the zip is written, each checked against the
// scan, so memory holds one of them at a time beside the bundles the source built
// (ContentSource.h). One thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "packer/ContentSource.h"

namespace moon::tools {

struct PackageSummary {
    std::size_t entries = 0;      // every entry of the zip
    std::size_t packedFiles = 0;  // resources among them
    std::uint64_t packedKB = 0;   // their listed sizes added up
};

// Refuses a key text SimpleXor cannot use, and one whose number is 0: the launcher
// takes that for "not scrambled" and would read the scrambled bytes as they are.
[[nodiscard]] std::expected<void, std::string> CheckScrambleKey(std::string_view key);

// Writes the zip at `file` (which the caller stages and renames). An empty key: no
// scrambling.
[[nodiscard]] std::expected<PackageSummary, std::string> WritePackage(const ContentSource& source,
                                                                      const std::filesystem::path& file,
                                                                      std::string_view scrambleKey);

}  // namespace moon::tools
