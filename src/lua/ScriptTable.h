#pragma once
// The scripts of the game by module name, as source text: filled before the Lua host
// starts (by the asset manager from the script bundles, or from a folder of loose
// files), emptied by the host's loader as it hands each script to the VM. One table per
// process. Main thread only.

#include <string>
#include <unordered_map>

namespace moon {

using ScriptTable = std::unordered_map<std::string, std::string>;

inline ScriptTable LuaScripts;

}  // namespace moon
