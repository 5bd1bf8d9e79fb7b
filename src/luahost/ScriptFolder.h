#pragma once
// Loose script files as the script table: every ".lua" file under a folder becomes the
// module named by its path below the folder, with "." between the parts
// ("ui/login.lua" is "ui.login"), so script developers run their files without packing
// them. A file whose real location is outside the folder (a link that climbs out) is
// skipped with an error line. Main thread.

#include <expected>
#include <filesystem>
#include <string>

#include "luahost/MainLua.h"

namespace moon {

// Adds the folder's scripts to `table`; answers how many, or why the folder cannot be read.
[[nodiscard]] std::expected<int, std::string> LoadScriptFolder(const std::filesystem::path& folder,
                                                               MainLua::ScriptTable& table);

}  // namespace moon
