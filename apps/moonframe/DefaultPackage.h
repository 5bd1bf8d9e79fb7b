#pragma once
// What a folder of scripts runs on when the command line names no package: a package
// the client carries in memory with the settings a packed game has, at their defaults
// and with no update address, so the launcher reads them and hands over at once; it
// holds no content. And the data directory such a run keeps for itself, one per
// script folder under the user's data directory.

#include <expected>
#include <filesystem>
#include <string>

#include "Options.h"

namespace moon::app {

struct RunLocations {
    std::filesystem::path package;  // absolute
    std::filesystem::path data;     // absolute
    bool defaultPackage = false;    // the package is the built-in one, beside no file
};

// The command line's package and data directory, or the default package and the script
// folder's own data directory for what it leaves out; the reason when there is none.
[[nodiscard]] std::expected<RunLocations, std::string> ResolveRunLocations(const Options& options);

// Makes the default package known to Package::Open; answers the name it is opened by.
[[nodiscard]] std::filesystem::path AddDefaultPackage();

// $XDG_DATA_HOME/moonframe/scripts-<the folder's name>, with ~/.local/share when
// XDG_DATA_HOME is unset, empty or relative (which the base directory rules call
// invalid); the reason when neither it nor HOME gives an absolute directory.
[[nodiscard]] std::expected<std::filesystem::path, std::string> ScriptFolderDataDirectory(
    const std::filesystem::path& scripts);

}  // namespace moon::app
