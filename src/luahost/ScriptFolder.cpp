/*
 * Fills a script table from the .lua files under a folder, so that modules can be loaded by name
 * from loose files. Files that resolve to a place outside the folder are skipped, while an
 * unreadable file ends the load with an error; entries stored before that stay in the table.
 */
#include "luahost/ScriptFolder.h"

#include <fstream>
#include <sstream>

#include "common/Log.h"
#include "engine/Paths.h"

namespace moon {

namespace {

constexpr std::string_view SCRIPT_EXTENSION = ".lua";

// "ui/login.lua" becomes "ui.login", the dotted form MainLua::LuaLoader falls back to; a file at
// the top, "main.lua", is just "main".
std::string ModuleName(const std::filesystem::path& relative) {
    std::string name;
    for (const auto& part : relative.parent_path()) name += part.string() + ".";
    return name + relative.stem().string();
}

}  // namespace

std::expected<int, std::string> LoadScriptFolder(const std::filesystem::path& folder, MainLua::ScriptTable& table) {
    std::error_code ec;
    std::filesystem::path root = std::filesystem::canonical(folder, ec);
    if (ec || !std::filesystem::is_directory(root)) return std::unexpected("no script folder " + folder.string());
    int count = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != std::filesystem::end(it);
         it.increment(ec)) {
        if (it->path().extension() != SCRIPT_EXTENSION || !it->is_regular_file()) continue;
        std::filesystem::path real = std::filesystem::canonical(it->path(), ec);
        // The check uses the resolved path, so a symbolic link that leads out of the folder is
        // noticed.
        std::string relative = real.lexically_relative(root).generic_string();
        if (ec || !Paths::StaysInside(relative)) {
            Log::Error("script folder: " + it->path().string() + " lies outside " + root.string() + "; skipped");
            // The loop runs only while ec is clear, so without this one bad file would end the
            // whole listing.
            ec.clear();
            continue;
        }
        std::ifstream in(real, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in) return std::unexpected("cannot read " + real.string());
        // Named after the listed path, not the link's target. An entry already under that name is
        // replaced.
        table[ModuleName(it->path().lexically_relative(root))] = std::move(text).str();
        ++count;
    }
    if (ec) return std::unexpected("cannot list " + root.string() + ": " + ec.message());
    return count;
}

}  // namespace moon
