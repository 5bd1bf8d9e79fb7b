#pragma once
// Builds the bundles a content source asks for (the manifest keys and the folder forms
// are in Packer.h): one bundle per entry of "bundles", made from its folder; the two
// script bundles of "scripts", scrambled with Util::_MaskData and then, with a key,
// signed with ScriptSigning; and the manifest bundle, named like the platform folder,
// whose one asset lists every other bundle with its dependencies. The caller scans the
// folders (ContentSource.h) and hands their files over; each file is read once here.
//
// A bundle is refused whole when one of its files is: an asset name two files share, a
// picture that does not decode, a description that is not of its form, a material
// texture that is neither in the bundle nor in a bundle it depends on, a template the
// engine's component registry does not accept or whose asset references name nothing
// the bundles hold, anything the engine's AssetBundleBuilder refuses. The bundles a
// template references join its bundle's dependencies. What is built is held in memory until the
// outputs are written. Bundles are compressed with LZ4's high mode: the packer runs once
// per release, and every download and every phone's disk gain from the smaller files.
// The bytes depend on nothing but the source (the builder's and Ed25519's outputs are
// deterministic). One thread.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Bytes.h"
#include "packer/PackManifest.h"

namespace moon::tools {

// A file below a bundle or script folder.
struct FolderFile {
    std::string path;            // below the folder, "/"-separated
    std::filesystem::path file;  // where the bytes are, links resolved
};
// Each folder the manifest names (as it names it) with its files in path order.
using ScannedFolders = std::map<std::string, std::vector<FolderFile>, std::less<>>;

// A bundle the manifest asks for, known before anything is built.
struct PlannedBundle {
    std::string path;       // below the platform folder: "ui/village.ab", "lua/en/lua_main.ab", "Android"
    std::string_view what;  // "bundle", "script bundle", "manifest bundle", for refusals
};

struct BuiltBundle {
    std::string path;                       // below the platform folder
    Bytes bytes;                            // the file as packed and served
    std::size_t assets = 0;
    std::vector<std::string> dependencies;  // the bundles it uses directly
};

// The manifest bundle's one asset, the name the client loads it by.
inline constexpr std::string_view MANIFEST_ASSET = "AssetBundleManifest";

// Every bundle the manifest asks for, in path order; empty when it asks for none.
[[nodiscard]] std::vector<PlannedBundle> PlanBundles(const PackManifest& manifest);

// The bundles of PlanBundles, in path order. `signKey`: the PEM private key the script
// bundles are signed with; empty: they stay unsigned. Files the bundles leave out are
// named in `warnings`.
[[nodiscard]] std::expected<std::vector<BuiltBundle>, std::string> BuildBundles(const PackManifest& manifest,
                                                                                const ScannedFolders& folders,
                                                                                const std::filesystem::path& signKey,
                                                                                std::vector<std::string>& warnings);

}  // namespace moon::tools
