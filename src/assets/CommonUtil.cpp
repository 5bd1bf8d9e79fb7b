/*
 * Keeps static caches of shaders and fonts by name, fits box colliders to models, and deletes
 * files below the persistent data path. The shader methods share _shaderDic: GetShader and
 * AddShader read bundles that are already loaded, while SetShader can request a load whose
 * callback fills the cache later. SetGameFont has to run once the font bundles are loaded, since
 * GetFont answers from what it stored. Both deleting methods pass through Owned first.
 */
#include "assets/CommonUtil.h"

#include <algorithm>
#include <cctype>

#include "assets/AssetHolders.h"
#include "assets/ResourceManager.h"
#include "assets/Util.h"
#include "common/Log.h"
#include "engine/Material.h"
#include "engine/Paths.h"
#include "engine/Physics.h"
#include "engine/SceneObject.h"
#include "engine/SkinnedMeshRenderer.h"
#include "launcher/OutDirFiles.h"

namespace moon {

namespace {

constexpr std::string_view FONT_TEMPLATE = "FontPrefab";

// True for a path the runtime owns; a refusal is logged.
bool Owned(const std::string& path) {
    bool inside = Paths::InsidePersistentData(path);
    if (!inside) Log::Error("refused to delete " + path + ": it is outside the data directory");
    return inside;
}

constexpr int KeepBundleOpen = 1;

// The shader a loaded shader bundle object gives: the bundle's asset named like the
// path's file without extension, or the object itself when it is a shader.
std::shared_ptr<const ShaderAsset> ShaderOf(const LoadedObject& object, std::string_view shaderPath) {
    if (object.bundle) {
        // "shader/ui/ui-default-gray.ab" gives "ui-default-gray". Without a slash find_last_of
        // returns npos, and npos + 1 wraps to 0, so the whole path is taken as the file; without a
        // dot nothing is cut off.
        std::string_view file = shaderPath.substr(shaderPath.find_last_of('/') + 1);
        return std::dynamic_pointer_cast<const ShaderAsset>(object.bundle->LoadAsset(file.substr(0, file.find('.'))));
    }
    return std::dynamic_pointer_cast<const ShaderAsset>(object.asset);
}

// The shader of the already loaded bundle, without a fallback.
std::shared_ptr<const ShaderAsset> LoadedShader(const std::string& shaderPath) {
    ResourceManager* manager = ResourceManager::Instance();
    if (!manager) return nullptr;
    // The bundle is looked up by the lower-cased path, but ShaderOf gets the path as passed, so
    // the asset's name keeps its original case.
    return ShaderOf(manager->LoadExistsAsset(CommonUtil::ChangeShaderPath(shaderPath), true), shaderPath);
}

}  // namespace

std::shared_ptr<const ShaderAsset> CommonUtil::GetShader(const std::string& shaderName, const std::string& shaderPath) {
    if (auto cached = _shaderDic.find(shaderName); cached != _shaderDic.end()) return cached->second;
    if (shaderPath.empty()) {
        auto builtIn = Shader::Find(shaderName);
        // A failed built-in lookup is not cached here, so the next call with an empty path
        // searches again.
        if (builtIn) _shaderDic[shaderName] = builtIn;
        return builtIn;
    }
    auto shader = LoadedShader(shaderPath);
    if (!shader) shader = Shader::Find(shaderName);
    // Stored even when null: the name then answers null from the cache until a shader is stored
    // under it or Reset clears the cache.
    _shaderDic[shaderName] = shader;
    return shader;
}

void CommonUtil::SetShader(Material& material, const std::string& shaderName, const std::string& shaderPath) {
    std::shared_ptr<const ShaderAsset> shader;
    // A cached null counts as a hit too: the material gets no shader and no load is requested.
    if (auto cached = _shaderDic.find(shaderName); cached != _shaderDic.end()) {
        shader = cached->second;
    } else if (shaderPath.empty()) {
        shader = Shader::Find(shaderName);
        if (shader) _shaderDic[shaderName] = shader;
    } else if (ResourceManager* manager = ResourceManager::Instance()) {
        // The callback captures the two strings by value and leaves the material out, because the
        // material may no longer exist when the bundle arrives. It writes just to the cache, so
        // `shader` is still null at the assignment below.
        manager->LoadAsset(ChangeShaderPath(shaderPath),
                           LoadAssetFinish([shaderName, shaderPath](const LoadedObject& object, const auto&) {
                               auto loaded = ShaderOf(object, shaderPath);
                               if (!loaded) loaded = Shader::Find(shaderName);
                               if (loaded) _shaderDic[shaderName] = loaded;
                           }),
                           KeepBundleOpen);
    }
    material.shader = shader;
}

void CommonUtil::AddShader(const std::string& shaderName, const std::string& shaderPath) {
    if (shaderPath.empty()) return;
    // Replaces whatever the name had, including a cached null; when the bundle gives no shader the
    // old entry stays.
    if (auto shader = LoadedShader(shaderPath)) _shaderDic[shaderName] = shader;
}

std::string CommonUtil::ChangeShaderPath(std::string_view path) {
    std::string lower(path);
    // The unsigned char parameter matters, since std::tolower is undefined for negative values,
    // which bytes of non-ASCII text can be. Lowering comes before the extension test, so a path
    // ending in ".AB" is not given a second extension.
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
        auto loaded = [manager](std::string_view bundle, std::string_view name) {
            return manager->LoadedAssetOf(bundle, name);
        };
        auto fonts = HeldByRoot(*fontTemplate, "FontPrefabs.fonts", loaded);
        if (!fonts) Log::Error("font template: " + fonts.error());
        // After an error value_or supplies an empty list, so the loop does nothing and the bundle
        // is still released below.
        for (const auto& held : fonts.value_or(std::vector<std::shared_ptr<const Asset>>{})) {
            if (auto font = std::dynamic_pointer_cast<const FontAsset>(held)) _fonts[font->name()] = font;
        }
    }
    // Has to stay last: the template and its fonts are taken out of this bundle above. Passing
    // false unloads the bundle but keeps the assets already loaded from it.
    if (prefab.bundle) prefab.bundle->Unload(false);
}

std::shared_ptr<const FontAsset> CommonUtil::GetFont(const std::string& fontName) {
    auto font = _fonts.find(fontName);
    return font == _fonts.end() ? GameFont : font->second;
}

BoxCollider& CommonUtil::AddBoxCollider(SceneObject& object, float height, float& meshHeight) {
    BoxCollider* collider = object.GetComponent<BoxCollider>();
    if (!collider) collider = object.AddComponent<BoxCollider>();
    // Set before the search, so the early return below reports "no model" and leaves the
    // collider's centre and size as they were.
    meshHeight = -1;
    auto models = object.GetComponentsInChildren<SkinnedMeshRenderer>();
    auto model = std::ranges::find_if(models, [](const SkinnedMeshRenderer* m) { return m->enabled(); });
    if (model == models.end()) return *collider;
    Vector3 extents = (*model)->bounds().extents;
    meshHeight = extents.y;
    // A half-extent of 0.3 gives a height of 0.5, 0.7 gives 1, and 1.8 gives 1.8; a positive
    // height from the caller is kept.
    if (height <= 0) height = extents.y < 0.5f ? 0.5f : extents.y < 1 ? 1 : extents.y;
    // Half the height puts the bottom face at y 0: a height of 1.8 centres the box at 0.9.
    collider->center = {0, height / 2, 0};
    collider->size = {std::min(extents.x, 1.0f), height, std::min(extents.z, 1.0f)};
    return *collider;
}

void CommonUtil::RemoveFile(const std::string& path) {
    if (Owned(path)) OutDirFiles::RemoveFile(path);
}

void CommonUtil::RemoveDir(const std::string& path) {
    if (Owned(path)) OutDirFiles::RemoveDir(path);
}

// Goes through RemoveDir, so the out dir has to pass the same ownership check as a path from a
// script.
void CommonUtil::RemoveOut() { RemoveDir(Util::OutDir()); }

void CommonUtil::Reset() {
    _shaderDic.clear();
    GameFont = nullptr;
    _fonts.clear();
}

}  // namespace moon
