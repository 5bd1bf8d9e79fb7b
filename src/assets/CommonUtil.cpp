#include "assets/CommonUtil.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "assets/AssetHolders.h"
#include "assets/ResourceManager.h"
#include "assets/Util.h"
#include "common/Log.h"
#include "engine/Paths.h"
#include "launcher/OutDirFiles.h"

namespace moon {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view FONT_TEMPLATE = "FontPrefab";

// True for a path inside the persistent data path (the path itself excluded); a refusal
// is logged.
bool Owned(const std::string& path) {
    fs::path root = fs::path(Paths::PersistentDataPath()).lexically_normal();
    fs::path relative = fs::path(path).lexically_normal().lexically_relative(root);
    bool inside = !path.empty() && !root.empty() && !relative.empty() && *relative.begin() != ".." &&
                  relative != ".";
    if (!inside) Log::Error("refused to delete " + path + ": it is outside the data directory");
    return inside;
}

}  // namespace

std::string CommonUtil::ChangeShaderPath(std::string_view path) {
    std::string lower(path);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!lower.ends_with(ResourceManager::ABExtension)) lower += ResourceManager::ABExtension;
    return lower;
}

void CommonUtil::SetGameFont() {
    ResourceManager* manager = ResourceManager::Instance();
    if (!manager) return;
    GameFont = std::dynamic_pointer_cast<const FontAsset>(
        manager->LoadExistsAsset(std::string(GameFontPath), true, AssetKind::Font).asset);
    LoadedObject prefab = manager->LoadExistsAsset(std::string(FontPrefabPath), false);
    if (!prefab) return;
    std::shared_ptr<const Asset> found = prefab.bundle ? prefab.bundle->LoadAsset(FONT_TEMPLATE) : prefab.asset;
    auto fontTemplate = std::dynamic_pointer_cast<const TemplateAsset>(found);
    if (fontTemplate) {
        auto fonts = HeldByRoot(*fontTemplate, "FontPrefabs.fonts", [&](std::string_view bundle, std::string_view name) {
            return manager->LoadedAssetOf(bundle, name);
        });
        if (!fonts) Log::Error("font template: " + fonts.error());
        for (const auto& held : fonts.value_or(std::vector<std::shared_ptr<const Asset>>{})) {
            if (auto font = std::dynamic_pointer_cast<const FontAsset>(held)) _fonts[font->name()] = font;
        }
    }
    if (prefab.bundle) prefab.bundle->Unload(false);
}

std::shared_ptr<const FontAsset> CommonUtil::GetFont(const std::string& fontName) {
    auto font = _fonts.find(fontName);
    return font == _fonts.end() ? GameFont : font->second;
}

void CommonUtil::RemoveFile(const std::string& path) {
    if (Owned(path)) OutDirFiles::RemoveFile(path);
}

void CommonUtil::RemoveDir(const std::string& path) {
    if (Owned(path)) OutDirFiles::RemoveDir(path);
}

void CommonUtil::RemoveOut() { RemoveDir(Util::OutDir()); }

void CommonUtil::Reset() {
    GameFont = nullptr;
    _fonts.clear();
}

}  // namespace moon
