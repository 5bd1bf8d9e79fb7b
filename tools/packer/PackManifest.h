#pragma once
// The manifest.json of a content source folder (its keys are in Packer.h): which
// version the content is, which platform folder its keys start with, and which of its
// files go where. Every key is checked; a key the packer does not know is an error,
// so a misspelt "bsae" cannot quietly leave the base list empty.
//
// Versions, platforms and language codes become folder names on the content server
// and a line of version.txt, so they are plain names: letters, digits, ".", "_", "-"
// (and "+" in versions), never starting with ".". A version stays short enough for
// the launcher to accept the server's version.txt and never holds "html", which the
// launcher takes for an error page. Bundle paths are keys of the file lists and names
// the client asks for, so they are lower-case plain names too, ending in ".ab"; the
// script bundles' names (lua_main.ab, lua_config.ab) are kept for "scripts". A
// dependency names another bundle of the manifest and never leads round in a cycle.
// Pure parsing, any thread.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packer/Glob.h"

namespace moon::tools {

// The file names of the two script bundles, which the client asks for by name.
inline constexpr std::string_view LUA_MAIN_BUNDLE = "lua_main.ab";
inline constexpr std::string_view LUA_CONFIG_BUNDLE = "lua_config.ab";

// One entry of "bundles": a folder of the source packed as one asset bundle.
struct BundleEntry {
    std::string path{};                       // below the platform folder: "ui/village.ab"
    std::string folder{};                     // below the source folder: "art/village"
    std::vector<std::string> dependencies{};  // other entries' paths, as listed
};

// The first dependency cycle among `bundles` (sorted by path) as the paths round it, the
// first repeated at the end; empty when there is none. The packer asks again once the
// templates have added the bundles they reference.
[[nodiscard]] std::vector<std::string> FindBundleCycle(const std::vector<BundleEntry>& bundles);

// "scripts": the folders of the two Lua script bundles.
struct ScriptFolders {
    std::string main;
    std::optional<std::string> config;  // none: lua_config is written empty
};

struct PackManifest {
    std::string version;
    std::string platform;
    std::optional<std::vector<Glob>> packed;  // none: every file is packed
    std::vector<Glob> base;
    std::vector<Glob> baseLittle;
    std::vector<std::string> languages;
    std::vector<BundleEntry> bundles;  // in path order
    std::optional<ScriptFolders> scripts;
    // "bundles" or "scripts" is given, so the manifest bundle is written.
    bool manifestBundle = false;

    // The paths below the platform folder of one script bundle (LUA_MAIN_BUNDLE or
    // LUA_CONFIG_BUNDLE): "lua/lua_main.ab", or one per language in the manifest's order
    // ("lua/en/lua_main.ab"); empty without "scripts".
    [[nodiscard]] std::vector<std::string> ScriptBundlePaths(std::string_view bundleFile) const;

    // The manifest's text; the reason (with line and column for bad JSON) when it is
    // refused.
    [[nodiscard]] static std::expected<PackManifest, std::string> Parse(std::string_view text);

    // Why `path` cannot be the path of a bundle below the platform folder, or nothing.
    [[nodiscard]] static std::optional<std::string> CheckBundlePath(std::string_view path);

    // Why `version` cannot name a content version, or nothing when it can.
    [[nodiscard]] static std::optional<std::string> CheckVersion(std::string_view version);

    // The launcher reads the server's version.txt only when its text has at most this
    // many characters; the packer writes the version and a line feed.
    static constexpr std::size_t MAX_VERSION_LENGTH = 99;
};

}  // namespace moon::tools
