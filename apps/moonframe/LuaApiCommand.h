#pragma once
// moonframe --lua-api DIR: the scripts' API files, moon.d.lua and moon.luacheckrc
// (LuaApiFiles), written into DIR from the registry of a VM that ran every binder.

#include <filesystem>

namespace moon::app {

// Writes both files, creating DIR when missing; false, with the reason on stderr, when it
// cannot.
[[nodiscard]] bool WriteLuaApi(const std::filesystem::path& directory);

}  // namespace moon::app
