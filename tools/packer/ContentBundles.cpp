/*
 * Builds the bundles a pack manifest asks for, in memory, from folders the caller has already
 * scanned. Folder bundles are planned from file names first, then their templates are checked,
 * which can add dependencies, and only then are assets read into builders. Script bundles follow,
 * and last comes the manifest bundle, which lists all bundles built before it. Failures travel up
 * as text, each level adding the bundle or file it knows, while lesser matters go to `warnings`.
 * PlanBundles gives paths from the manifest alone, without reading a file.
 */
#include "packer/ContentBundles.h"

#include <algorithm>
#include <cassert>
#include <optional>
#include <set>

#include "assets/AssetHolders.h"
#include "assets/Util.h"
#include "common/ScriptSigning.h"
#include "engine/AssetBundleBuilder.h"
#include "engine/TemplateInstantiate.h"
#include "engine/Texture2D.h"
#include "packer/AssetSource.h"
#include "shared/Files.h"
#include "packer/JsonFields.h"

namespace moon::tools {

namespace {

constexpr AssetBundleBuildOptions BUILD_OPTIONS{.compression = BundleCompression::High};

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// One asset to be, from one file.
struct PlannedAsset {
    std::string name;
    AssetKind kind;
    std::string shown;  // the file as refusals name it: its path below the source folder
    // Points into the caller's ScannedFolders, which must outlive the plan and stay unchanged
    // while it is in use.
    const FolderFile* file;
    std::optional<Bytes> read;  // a template's bytes, read when its references were checked
};

std::string Shown(std::string_view folder, const FolderFile& file) { return std::string(folder) + "/" + file.path; }

// Returns a reference into `folders`, not a copy; the planned assets keep pointers to its
// elements.
const std::vector<FolderFile>& FilesOf(const ScannedFolders& folders, std::string_view folder) {
    auto found = folders.find(folder);
    assert(found != folders.end() && "the caller scans every folder the manifest names");
    return found->second;
}

// The assets of a bundle folder, or the refusal of two files that would share a name.
std::expected<std::vector<PlannedAsset>, std::string> PlanAssets(const BundleEntry& bundle,
                                                                 const std::vector<FolderFile>& files) {
    std::vector<PlannedAsset> assets;
    // Maps each asset name to the first file that took it, so a clash can name both files.
    // "icon.png" and "icon.jpg" both become "icon" and are refused, and so are files of different
    // kinds.
    std::map<std::string, std::string, std::less<>> shownByName;
    for (const FolderFile& file : files) {
        AssetFileName named = NameAsset(file.path);
        std::string shown = Shown(bundle.folder, file);
        auto [at, added] = shownByName.emplace(named.name, shown);
        if (!added) {
            return std::unexpected("bundle " + bundle.path + ": " + at->second + " and " + shown + " are both asset " +
                                   Quoted(named.name));
        }
        // `named.name` and `shown` may be moved from here because the map above took copies of
        // them.
        assets.push_back({std::move(named.name), named.kind, std::move(shown), &file, {}});
    }
    return assets;
}

// Adds the asset to `builder`, reading its file; the reason without the bundle's name
// when the file does not make its kind.
std::expected<void, std::string> AddAsset(AssetBundleBuilder& builder, const PlannedAsset& asset,
                                          const std::set<std::string, std::less<>>& reachableTextures) {
    // A template uses the bytes kept by CheckTemplates, so what is packed is exactly what was
    // checked; other kinds are read from disk now.
    auto bytes = asset.read ? std::expected<Bytes, std::string>(*asset.read) : ReadFileBytes(asset.file->file);
    if (!bytes) return std::unexpected(bytes.error());
    // A view into `bytes`, so the cases that move `bytes` into the builder must not use `text`
    // afterwards.
    std::string_view text = AsText(*bytes);
    switch (asset.kind) {
        case AssetKind::Text:
            return builder.AddText(asset.name, text);
        case AssetKind::Texture: {
            // The image is decoded here and the builder is given the decoded texture, so a file
            // that cannot be decoded refuses the pack.
            auto texture = Texture2D::Decode(*bytes);
            if (!texture) return std::unexpected(texture.error());
            return builder.AddTexture(asset.name, *texture);
        }
        case AssetKind::Font:
            // A misnamed file would otherwise only show when the text renderer fails on it.
            if (!LooksLikeFont(text)) return std::unexpected("is not a TrueType or OpenType font file");
            return builder.AddFont(asset.name, std::move(*bytes));
        case AssetKind::Material: {
            auto material = ParseMaterial(text);
            if (!material) return std::unexpected(material.error());
            for (const MaterialProperty& property : material->properties) {
                // An empty texture name is let through without a lookup. Any other must be among
                // the textures of this bundle or of those it reaches through its dependencies.
                if (property.type == MaterialPropertyType::Texture && !property.texture.empty() &&
                    !reachableTextures.contains(property.texture)) {
                    return std::unexpected("property " + Quoted(property.name) + " names texture " +
                                           Quoted(property.texture) +
                                           ", which is no texture of the bundle or of the bundles it depends on");
                }
            }
            return builder.AddMaterial(asset.name, *material);
        }
        case AssetKind::Shader: {
            auto shader = ParseShader(text);
            if (!shader) return std::unexpected(shader.error());
            return builder.AddShader(asset.name, *shader);
        }
        case AssetKind::Sprite: {
            auto sprite = ParseSprite(text);
            if (!sprite) return std::unexpected(sprite.error());
            return builder.AddSprite(asset.name, std::move(*sprite));
        }
        case AssetKind::Template:
            return builder.AddTemplate(asset.name, std::string(text));
        // These kinds have no form to check and leave the switch to be added as raw bytes; the
        // other cases return from within it.
        case AssetKind::Bytes:
        case AssetKind::Manifest:
            break;
    }
    return builder.AddBytes(asset.name, std::move(*bytes));
}

// Finds a bundle by its exact path. The index also fits the `planned` list, which is kept in the
// same order.
std::optional<std::size_t> IndexOf(const std::vector<BundleEntry>& bundles, std::string_view path) {
    for (std::size_t i = 0; i < bundles.size(); ++i) {
        if (bundles[i].path == path) return i;
    }
    return std::nullopt;
}

// Checks every template against the engine's component registry, so a template that
// packs is one the client can build, and its asset references against the assets the
// bundles will hold. Answers the bundles with the dependencies those references add,
// after the declared ones: a client loading the template's bundle then loads what its
// objects show. The new dependencies must not close a cycle either.
std::expected<std::vector<BundleEntry>, std::string> CheckTemplates(const std::vector<BundleEntry>& declared,
                                                                    std::vector<std::vector<PlannedAsset>>& planned) {
    // The framework's asset holders are components templates may name, as in the client.
    RegisterAssetHolders(ComponentRegistry::Instance());
    // A copy, so the declared list stays as it was. Its order must not change, since planned[i]
    // holds the assets of bundles[i].
    std::vector<BundleEntry> bundles = declared;
    for (std::size_t i = 0; i < bundles.size(); ++i) {
        for (PlannedAsset& asset : planned[i]) {
            if (asset.kind != AssetKind::Template) continue;
            auto refuse = [&](const std::string& reason) {
                return std::unexpected("bundle " + bundles[i].path + ": " + asset.shown + ": " + reason);
            };
            auto bytes = ReadFileBytes(asset.file->file);
            if (!bytes) return refuse(bytes.error());
            // The strict reading first, for its position and its refusal of keys given twice.
            if (auto document = ParseJson(AsText(*bytes)); !document) return refuse(document.error());
            // Lists the assets the template's fields refer to, each with its bundle, asset name
            // and, for some, the kind the field needs.
            auto references = CheckTemplate(AsText(*bytes));
            if (!references) return refuse(references.error());
            // Kept for AddAsset, so the file is not read a second time and cannot differ from the
            // one checked.
            asset.read = std::move(*bytes);
            for (const TemplateAssetReference& reference : *references) {
                std::string named = reference.objectPath + ": field " + reference.field + " names ";
                auto target = IndexOf(bundles, reference.bundle);
                if (!target) {
                    return refuse(named + "bundle " + Quoted(reference.bundle) +
                                  ", which is not a bundle of \"bundles\"");
                }
                // Looks among the planned assets, not built ones, so a template may refer to a
                // bundle that comes later in the list.
                auto held = std::find_if(planned[*target].begin(), planned[*target].end(),
                                         [&](const PlannedAsset& other) { return other.name == reference.asset; });
                if (held == planned[*target].end()) {
                    return refuse(named + "asset " + Quoted(reference.asset) + ", which " + reference.bundle +
                                  " does not hold");
                }
                // A reference without a kind accepts an asset of any kind.
                if (reference.assetKind && held->kind != *reference.assetKind) {
                    return refuse(named + "asset " + Quoted(reference.asset) + " of " + reference.bundle +
                                  ", which is a " + std::string(ToString(held->kind)) + ", not a " +
                                  std::string(ToString(*reference.assetKind)));
                }
                std::vector<std::string>& dependencies = bundles[i].dependencies;
                // A reference inside the same bundle needs no dependency, and one already listed
                // is not repeated. Two references from "ui" to "icons" add "icons" to the
                // dependencies of "ui" once.
                if (*target != i && std::find(dependencies.begin(), dependencies.end(), reference.bundle) ==
                                        dependencies.end()) {
                    dependencies.push_back(reference.bundle);
                }
            }
        }
    }
    // Looked for only after all templates are read, because a cycle may be closed by references
    // from different bundles: a template in A naming B, and one in B naming A.
    if (auto cycle = FindBundleCycle(bundles); !cycle.empty()) {
        std::string round;
        for (const std::string& path : cycle) round += (round.empty() ? "" : " -> ") + path;
        return std::unexpected(
            "with the bundles their templates reference, the bundles depend on each other in a cycle: " + round);
    }
    return bundles;
}

// Every bundle reachable from `start` through dependencies, `start` included.
std::vector<std::size_t> Reachable(const std::vector<BundleEntry>& bundles, std::size_t start) {
    // The list is both result and work queue: the loop goes on to entries added while it runs.
    // With A needing B and B needing C, starting at A gives {A}, {A, B}, {A, B, C}. An index is
    // added only once, so even a cycle would end.
    std::vector<std::size_t> reached{start};
    for (std::size_t i = 0; i < reached.size(); ++i) {
        for (const std::string& dependency : bundles[reached[i]].dependencies) {
            // Every dependency must be the path of a bundle in the list, as the position found is
            // used as an index without a test for the end. Those added by CheckTemplates meet
            // this, since it refuses unknown bundles.
            auto it = std::find_if(bundles.begin(), bundles.end(),
                                   [&](const BundleEntry& other) { return other.path == dependency; });
            auto index = static_cast<std::size_t>(it - bundles.begin());
            if (std::find(reached.begin(), reached.end(), index) == reached.end()) reached.push_back(index);
        }
    }
    return reached;
}

// Plans all bundles before building any, because template references and material textures can
// point to any bundle in the manifest. The result keeps the manifest's order.
std::expected<std::vector<BuiltBundle>, std::string> BuildFolderBundles(const PackManifest& manifest,
                                                                        const ScannedFolders& folders,
                                                                        std::vector<std::string>& warnings) {
    std::vector<std::vector<PlannedAsset>> planned;
    for (const BundleEntry& bundle : manifest.bundles) {
        auto assets = PlanAssets(bundle, FilesOf(folders, bundle.folder));
        if (!assets) return std::unexpected(assets.error());
        // An empty folder is only worth a warning; its bundle is still built, with no assets.
        if (assets->empty()) warnings.push_back("bundle " + bundle.path + ": " + bundle.folder + " holds no file");
        planned.push_back(std::move(*assets));
    }
    // Must run before the build loop: it stores the template bytes and adds the dependencies that
    // Reachable follows below.
    auto checked = CheckTemplates(manifest.bundles, planned);
    if (!checked) return std::unexpected(checked.error());
    const std::vector<BundleEntry>& bundles = *checked;

    std::vector<BuiltBundle> built;
    for (std::size_t i = 0; i < bundles.size(); ++i) {
        // The textures a material of this bundle may name; known from the file names,
        // so no bundle has to be built before another.
        std::set<std::string, std::less<>> textures;
        // Reachable includes the bundle itself, so its own textures count too, and dependencies of
        // dependencies are followed.
        for (std::size_t reached : Reachable(bundles, i)) {
            for (const PlannedAsset& asset : planned[reached]) {
                if (asset.kind == AssetKind::Texture) textures.insert(asset.name);
            }
        }
        AssetBundleBuilder builder(BUILD_OPTIONS);
        for (const PlannedAsset& asset : planned[i]) {
            if (auto added = AddAsset(builder, asset, textures); !added) {
                return std::unexpected("bundle " + bundles[i].path + ": " + asset.shown + ": " + added.error());
            }
        }
        auto bytes = builder.Write();
        if (!bytes) return std::unexpected("bundle " + bundles[i].path + ": " + bytes.error());
        // Carries the widened dependencies, not just the declared ones, so the manifest bundle
        // lists those that templates added.
        built.push_back({bundles[i].path, std::move(*bytes), builder.size(), bundles[i].dependencies});
    }
    return built;
}

// One script bundle's bytes as served, from the .lua files of `folder` (none: empty).
std::expected<BuiltBundle, std::string> BuildScriptBundle(const std::string* folder, const ScannedFolders& folders,
                                                          const std::filesystem::path& signKey,
                                                          std::vector<std::string>& warnings) {
    // With a null folder the builder stays empty, but the bundle is still written, masked and,
    // given a key, signed.
    AssetBundleBuilder builder(BUILD_OPTIONS);
    if (folder) {
        // Two files can share a module although dots in names are refused: the extension is
        // compared without regard to case, so "a.lua" and "a.LUA" are both module "a".
        std::map<std::string, std::string, std::less<>> shownByModule;
        for (const FolderFile& file : FilesOf(folders, *folder)) {
            std::string shown = Shown(*folder, file);
            if (!IsScriptFile(file.path)) {
                warnings.push_back(shown + " is not a .lua file; the script bundles leave it out");
                continue;
            }
            auto module = ModuleName(file.path);
            if (!module) return std::unexpected(shown + " " + module.error());
            auto [at, added] = shownByModule.emplace(*module, shown);
            if (!added) {
                return std::unexpected(at->second + " and " + shown + " are both module " + Quoted(*module));
            }
            auto bytes = ReadFileBytes(file.file);
            if (!bytes) return std::unexpected(bytes.error());
            // The script is stored as a text asset under its module name, so "game/village.lua" is
            // found as "game.village".
            if (auto text = builder.AddText(*module, AsText(*bytes)); !text) {
                return std::unexpected(shown + ": " + text.error());
            }
        }
    }
    auto bytes = builder.Write();
    if (!bytes) return std::unexpected(bytes.error());
    // Signing comes last, over the scrambled bytes: the client checks the signature of
    // the file as served before it unscrambles anything.
    Util::_MaskData(*bytes);
    // Without a key the masked bytes are returned unsigned.
    if (!signKey.empty()) {
        auto signedFile = ScriptSigning::Sign(*bytes, signKey.string());
        if (!signedFile) return std::unexpected(signedFile.error());
        bytes = std::move(*signedFile);
    }
    // The path is left empty because one result may serve several paths; BuildBundles fills them
    // in.
    return BuiltBundle{{}, std::move(*bytes), builder.size(), {}};
}

}  // namespace

// Lists the path and sort of each bundle using only the manifest. Without a manifest bundle the
// list is empty, matching BuildBundles, and both lists are sorted by path.
std::vector<PlannedBundle> PlanBundles(const PackManifest& manifest) {
    std::vector<PlannedBundle> planned;
    if (!manifest.manifestBundle) return planned;
    for (const BundleEntry& bundle : manifest.bundles) planned.push_back({bundle.path, "bundle"});
    for (std::string_view file : {LUA_MAIN_BUNDLE, LUA_CONFIG_BUNDLE}) {
        for (std::string& path : manifest.ScriptBundlePaths(file)) {
            planned.push_back({std::move(path), "script bundle"});
        }
    }
    planned.push_back({manifest.platform, "manifest bundle"});
    std::sort(planned.begin(), planned.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return planned;
}

// Gathers folder bundles, script bundles and the manifest bundle, in that order. Only the script
// bundles are masked and signed; the others are returned as their builders wrote them.
std::expected<std::vector<BuiltBundle>, std::string> BuildBundles(const PackManifest& manifest,
                                                                  const ScannedFolders& folders,
                                                                  const std::filesystem::path& signKey,
                                                                  std::vector<std::string>& warnings) {
    std::vector<BuiltBundle> built;
    if (!manifest.manifestBundle) return built;
    auto folderBundles = BuildFolderBundles(manifest, folders, warnings);
    if (!folderBundles) return std::unexpected(folderBundles.error());
    built = std::move(*folderBundles);

    if (manifest.scripts) {
        // A missing config folder becomes a null pointer, which BuildScriptBundle takes as "no
        // files", so the config bundle is still made, only empty.
        const std::string* configFolder = manifest.scripts->config ? &*manifest.scripts->config : nullptr;
        for (auto [file, folder] : {std::pair{LUA_MAIN_BUNDLE, &manifest.scripts->main},
                                    std::pair{LUA_CONFIG_BUNDLE, configFolder}}) {
            // Runs once per script file, outside the loop over paths, so reading, masking and
            // signing are not repeated for each language.
            auto script = BuildScriptBundle(folder, folders, signKey, warnings);
            if (!script) return std::unexpected("script bundle " + std::string(file) + ": " + script.error());
            // Every language gets the same scripts; only the path differs.
            for (std::string& path : manifest.ScriptBundlePaths(file)) {
                // The bytes are copied, not moved, because the next path needs them too.
                built.push_back({std::move(path), script->bytes, script->assets, {}});
            }
        }
    }

    // Must come after all other bundles are in `built` and before the manifest bundle joins them,
    // so that the manifest lists every other bundle but not itself.
    std::vector<ManifestBundle> listed;
    for (const BuiltBundle& bundle : built) listed.push_back({bundle.path, bundle.dependencies});
    AssetBundleBuilder builder(BUILD_OPTIONS);
    if (auto added = builder.AddManifest(std::string(MANIFEST_ASSET), listed); !added) {
        return std::unexpected("manifest bundle: " + added.error());
    }
    auto bytes = builder.Write();
    if (!bytes) return std::unexpected("manifest bundle: " + bytes.error());
    // The manifest bundle's path is the platform's name, and it has no dependencies.
    built.push_back({manifest.platform, std::move(*bytes), builder.size(), {}});

    // Puts the manifest bundle and the script bundles in their places by path instead of leaving
    // them at the end in build order.
    std::sort(built.begin(), built.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return built;
}

}  // namespace moon::tools
