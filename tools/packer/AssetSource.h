#pragma once
// How a file below a bundle folder becomes an asset: the kind its name gives, the asset
// name (its path below the folder without the kind's extension), the module name of a
// script, and the small JSON descriptions materials, shaders and sprites are written in
// (their forms are in Packer.h). Extensions are compared without regard to case, so
// "Logo.PNG" is a texture like "logo.png"; names keep their case. Pure functions, any
// thread.

#include <expected>
#include <string>
#include <string_view>

#include "engine/Asset.h"

namespace moon::tools {

struct AssetFileName {
    AssetKind kind;
    std::string name;  // "icons/sword" for "icons/sword.png"
};

// `path` is below the bundle folder, "/"-separated.
[[nodiscard]] AssetFileName NameAsset(std::string_view path);

// Whether the file is a Lua script, which goes into a script bundle.
[[nodiscard]] bool IsScriptFile(std::string_view path);
// "game.village" for "game/village.lua"; the reason when a folder or file name holds
// ".", which the module name would read as a folder.
[[nodiscard]] std::expected<std::string, std::string> ModuleName(std::string_view path);

[[nodiscard]] std::expected<MaterialData, std::string> ParseMaterial(std::string_view json);
[[nodiscard]] std::expected<ShaderData, std::string> ParseShader(std::string_view json);
[[nodiscard]] std::expected<SpriteData, std::string> ParseSprite(std::string_view json);

// Whether `bytes` start the way a TrueType or OpenType font file does.
[[nodiscard]] bool LooksLikeFont(std::string_view bytes);

}  // namespace moon::tools
