/*
 * Serves a fixed set of built-in shaders by exact name, and one shared default UI material made
 * from them. Both are built on first use and then kept, so the first DefaultUI call may also build
 * the shader table.
 */
#include "engine/Material.h"

#include <array>
#include <string>
#include <vector>

namespace moon {

namespace {

using BuiltInShaders = std::array<std::shared_ptr<const ShaderAsset>, 6>;

// The shaders every platform build carries, with the properties their materials set.
const BuiltInShaders& BuiltIns() {
    static const BuiltInShaders shaders = [] {
        auto shader = [](const std::string& name, std::vector<std::string> properties) {
            return std::make_shared<const ShaderAsset>(name, ShaderData{name, std::move(properties)});
        };
        return BuiltInShaders{
            shader("UI/Default", {"_MainTex", "_Color"}),
            shader("Sprites/Default", {"_MainTex", "_Color"}),
            shader("Unlit/Texture", {"_MainTex"}),
            shader("Unlit/Transparent", {"_MainTex"}),
            shader("Particles/Additive", {"_MainTex", "_TintColor"}),
            shader("Particles/Alpha Blended", {"_MainTex", "_TintColor"}),
        };
    }();
    return shaders;
}

}  // namespace

std::shared_ptr<const ShaderAsset> Shader::Find(std::string_view name) {
    for (const auto& shader : BuiltIns()) {
        // Hands out the table's own asset, so repeated lookups of a name yield the same object.
        if (shader->shaderName() == name) return shader;
    }
    return nullptr;
}

const std::shared_ptr<Material>& Material::DefaultUI() {
    // One Material for all callers: changing its shader or texture affects every graphic that
    // draws with it.
    static const auto material = std::make_shared<Material>(Shader::Find("UI/Default"));
    return material;
}

}  // namespace moon
