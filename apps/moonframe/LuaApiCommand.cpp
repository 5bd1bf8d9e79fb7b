#include "LuaApiCommand.h"

#include <cstdio>
#include <fstream>

#include "lua/LuaApiFiles.h"
#include "lua/LuaEnv.h"
#include "luahost/MainLua.h"

namespace moon::app {

bool WriteLuaApi(const std::filesystem::path& directory) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) {
        std::fprintf(stderr, "moonframe: cannot create %s: %s\n", directory.c_str(), ec.message().c_str());
        return false;
    }
    LuaEnv env;
    std::vector<LuaFunctionApi> entryPoints = MainLua::EntryPoints();
    const std::pair<const char*, std::string> files[] = {
        {LUA_LS_ANNOTATIONS_FILE, LuaLsAnnotations(env.api(), entryPoints)},
        {LUACHECK_STANDARD_FILE, LuacheckStandard(env.api(), entryPoints)},
    };
    for (const auto& [name, text] : files) {
        std::filesystem::path path = directory / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::fprintf(stderr, "moonframe: cannot write %s\n", path.c_str());
            return false;
        }
        std::printf("moonframe: wrote %s\n", path.c_str());
    }
    std::printf("moonframe: %zu classes, %zu enumerations, %zu entry points\n", env.api().classes().size(),
                env.api().enums().size(), entryPoints.size());
    return true;
}

}  // namespace moon::app
