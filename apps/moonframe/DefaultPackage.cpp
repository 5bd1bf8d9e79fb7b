#include "DefaultPackage.h"

#include <cstdlib>
#include <map>
#include <optional>

#include "engine/Package.h"

namespace moon::app {

namespace {

// A name no file has: the summary's package root shows it as where the settings came from.
constexpr const char* DEFAULT_PACKAGE_NAME = "/(moonframe default package)";

// The packed settings the launcher reads. No update_url: nothing is checked or
// downloaded. The files the lists would name are empty lists.
constexpr std::pair<const char*, const char*> DEFAULT_ENTRIES[] = {
    {"assets/version.txt", "version=1.0.0\n"},
    {"assets/gameDefine.txt", "SDKName=moonframe\nid=moonframe_scripts\nplatform=Android\n"},
    {"assets/ConstDefine.txt", "packType=0\n"},
    {"assets/filelist.txt", ""},
    {"assets/FirstLang.txt", ""},
    {"assets/Priority.txt", ""},
};

// An absolute directory from the environment, or nothing.
std::optional<std::filesystem::path> AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

}  // namespace

std::expected<RunLocations, std::string> ResolveRunLocations(const Options& options) {
    RunLocations locations;
    std::error_code ec;
    if (options.package.empty()) {
        locations.package = AddDefaultPackage();
        locations.defaultPackage = true;
    } else {
        locations.package = std::filesystem::absolute(options.package, ec).lexically_normal();
    }
    if (options.data.empty()) {
        auto folderData = ScriptFolderDataDirectory(options.scripts);
        if (!folderData) return std::unexpected(folderData.error());
        locations.data = *folderData;
    } else {
        locations.data = std::filesystem::absolute(options.data, ec).lexically_normal();
    }
    if (ec) return std::unexpected("cannot resolve the package or data path: " + ec.message());
    return locations;
}

std::filesystem::path AddDefaultPackage() {
    std::map<std::string, Bytes, std::less<>> entries;
    for (auto [name, text] : DEFAULT_ENTRIES) entries[name] = ToBytes(text);
    return Package::AddInMemory(DEFAULT_PACKAGE_NAME, std::move(entries))->path();
}

std::expected<std::filesystem::path, std::string> ScriptFolderDataDirectory(const std::filesystem::path& scripts) {
    std::filesystem::path dataHome;
    if (auto xdg = AbsoluteFromEnvironment("XDG_DATA_HOME")) {
        dataHome = *xdg;
    } else if (auto home = AbsoluteFromEnvironment("HOME")) {
        dataHome = *home / ".local" / "share";
    } else {
        return std::unexpected("neither XDG_DATA_HOME nor HOME names an absolute directory; give --data");
    }
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::weakly_canonical(std::filesystem::absolute(scripts, ec), ec);
    if (folder.filename().empty()) folder = folder.parent_path();  // "game/"
    std::string name = folder.filename().string();
    if (ec || name.empty()) return std::unexpected("the script folder " + scripts.string() + " has no name; give --data");
    return dataHome / "moonframe" / ("scripts-" + name);
}

}  // namespace moon::app
