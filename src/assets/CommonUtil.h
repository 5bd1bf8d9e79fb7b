#pragma once
// The shader cache, the game fonts and a few file utilities the scripts use. A shader
// is found by name: cached, else taken from its loaded shader bundle, else the
// platform's built-in of that name. The game font is the one the launcher loaded,
// registered under GameFontPath; the extra fonts come from the font template
// (FontPrefabPath) that the first common loads opened.
// Files are removed only inside the persistent data path, which is all the runtime
// owns: scripts are content, and a path that leads elsewhere is refused and logged.
// Main thread.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/Asset.h"

namespace moon {

class BoxCollider;
class Material;
class SceneObject;

class CommonUtil {
public:
    static constexpr std::string_view GameFontPath = "lib/ttffont/gamefont.ab";
    static constexpr std::string_view FontPrefabPath = "Prefab/UI/Common/FontPrefab";
    static constexpr std::string_view ParticleAddPath = "Shader/Particle_Add_1";
    static constexpr std::string_view ParticleAlphaBlendPath = "Shader/Particle_Alpha_Blend_1";

    // Shader name -> shader; none is cached too, for a name whose bundle held none.
    static inline std::unordered_map<std::string, std::shared_ptr<const ShaderAsset>> _shaderDic;
    static inline std::shared_ptr<const FontAsset> GameFont;
    // Font name -> the font template's font of that name.
    static inline std::unordered_map<std::string, std::shared_ptr<const FontAsset>> _fonts;

    // The path in lower case, with ".ab" appended unless it ends with it.
    [[nodiscard]] static std::string ChangeShaderPath(std::string_view path);
    // The shader of that name from the loaded bundle `shaderPath` (empty: none), else the
    // built-in; cached.
    [[nodiscard]] static std::shared_ptr<const ShaderAsset> GetShader(const std::string& shaderName,
                                                                    const std::string& shaderPath);
    // Gives the material the cached or built-in shader at once (none while the bundle
    // loads); a bundle it had to request fills the cache for a later call.
    static void SetShader(Material& material, const std::string& shaderName, const std::string& shaderPath);
    // Caches the shader of the loaded bundle `shaderPath` under the name, when it has one.
    static void AddShader(const std::string& shaderName, const std::string& shaderPath);

    // Takes the game font and the font template's fonts from the loaded bundles; the
    // template's bundle is released (its fonts stay in memory).
    static void SetGameFont();
    // The template's font of that name; otherwise the game font.
    [[nodiscard]] static std::shared_ptr<const FontAsset> GetFont(const std::string& fontName);

    // Gets or adds a box collider on the object and, when its tree has an active skinned
    // mesh renderer, fits it to the model: `meshHeight` becomes the model's y
    // half-extent (-1 without a model), a height of 0 or less is chosen from it (0.5,
    // 1, or the half-extent from 1 up), and the box stands on the object's origin with
    // x and z sizes of at most 1.
    static BoxCollider& AddBoxCollider(SceneObject& object, float height, float& meshHeight);

    // Delete the file / the directory with everything in it, when it exists; a failure
    // goes to the exception log.
    static void RemoveFile(const std::string& path);
    static void RemoveDir(const std::string& path);
    // Every downloaded file: the out dir.
    static void RemoveOut();

    static void Reset();
};

}  // namespace moon
