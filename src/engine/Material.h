#pragma once
// Shaders and materials at run time. A shader is a ShaderAsset: one from a bundle, or one
// of the engine's built-ins, found by name with Shader::Find. A Material is made at run
// time and says which shader a graphic or a mesh is drawn with and which picture the
// shader samples; graphics without one of their own draw with the shared default UI
// material. Main thread.

#include <memory>
#include <string_view>

#include "engine/Asset.h"
#include "engine/Texture2D.h"

namespace moon {

class Shader {
public:
    // The built-in shader of that name ("UI/Default", "Sprites/Default", "Unlit/Texture",
    // "Unlit/Transparent", "Particles/Additive", "Particles/Alpha Blended"), or nullptr.
    [[nodiscard]] static std::shared_ptr<const ShaderAsset> Find(std::string_view name);
};

class Material {
public:
    explicit Material(std::shared_ptr<const ShaderAsset> shader) : shader(std::move(shader)) {}

    std::shared_ptr<const ShaderAsset> shader;
    // The picture the shader's "_MainTex" samples; none draws the shader's colours alone.
    std::shared_ptr<const Texture2D> mainTexture;

    // The material of graphics that have none of their own: the built-in "UI/Default".
    [[nodiscard]] static const std::shared_ptr<Material>& DefaultUI();
};

}  // namespace moon
