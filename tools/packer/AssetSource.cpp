/*
 * Sorts files into asset kinds by the end of their names and reads the JSON descriptions of
 * materials, shaders and sprites into engine data. The three parsers share one path: ParseObject
 * checks the document and its keys, then RequiredText, ReadFixed and ReadProperty take out the
 * fields. Each returns the first problem as text without the file's name, which the caller has to
 * add. The only shared state is the constant tables of suffixes and allowed keys, and no function
 * here opens a file.
 */
#include "packer/AssetSource.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "packer/JsonFields.h"

namespace moon::tools {

namespace {

using nlohmann::json;

constexpr std::string_view SCRIPT_EXTENSION = ".lua";
constexpr std::string_view MATERIAL_KEYS[] = {"shader", "properties"};
// Covers both forms of a property, so "value" and "texture" both pass the key check; ReadProperty
// must refuse the one that does not fit the type.
constexpr std::string_view PROPERTY_KEYS[] = {"name", "type", "value", "texture"};
constexpr std::string_view SHADER_KEYS[] = {"name", "properties"};
constexpr std::string_view SPRITE_KEYS[] = {"texture", "rect", "pivot", "border"};

// The first matching row wins, so a longer suffix must stand before a shorter one that also ends
// it, as ".material.json" does before ".json".
struct Suffix {
    // Must be lower case: EndsWithNoCase lowers only the file name's letters, and a capital here
    // would never match.
    std::string_view text;
    AssetKind kind;
};
// The description kinds first: "x.material.json" is a material, not a text.
constexpr Suffix SUFFIXES[] = {
    {".material.json", AssetKind::Material}, {".shader.json", AssetKind::Shader},
    {".sprite.json", AssetKind::Sprite},     {".template.json", AssetKind::Template},
    {".txt", AssetKind::Text},               {".lua", AssetKind::Text},
    {".json", AssetKind::Text},              {".png", AssetKind::Texture},
    {".jpg", AssetKind::Texture},            {".jpeg", AssetKind::Texture},
    {".ttf", AssetKind::Font},               {".otf", AssetKind::Font},
};

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    // Lowers ASCII letters only, independent of the locale; other bytes compare as they are.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [&](char a, char b) { return a == lower(b); });
}

// Without a "/" rfind gives npos, and adding 1 wraps it to 0, so the whole path is the file name.
std::string_view FileName(std::string_view path) { return path.substr(path.rfind('/') + 1); }

// A description file's object, with its keys checked.
std::expected<json, std::string> ParseObject(std::string_view text, std::span<const std::string_view> known,
                                             std::string_view what) {
    auto document = ParseJson(text);
    if (!document) return std::unexpected(document.error());
    // Checked before any field is read, because json's at() throws when the value is not an
    // object.
    if (!document->is_object()) return std::unexpected("a " + std::string(what) + " must be a JSON object");
    // A misspelt key is refused rather than ignored; otherwise an optional field such as "pivot"
    // would quietly take its default.
    if (auto unknown = FindUnknownKey(*document, known)) return std::unexpected(*unknown);
    return document;
}

std::expected<std::string, std::string> RequiredText(const json& object, std::string_view key) {
    if (!object.contains(key)) return std::unexpected(Quoted(key) + " is missing");
    return ReadText(object.at(key), key);
}

// The COUNT numbers of `key`, or `fallback` when the key is absent and there is one.
template <std::size_t COUNT>
std::expected<std::array<float, COUNT>, std::string> ReadFixed(const json& object, std::string_view key,
                                                               std::optional<std::array<float, COUNT>> fallback) {
    if (!object.contains(key)) {
        if (fallback) return *fallback;
        return std::unexpected(Quoted(key) + " is missing");
    }
    // Least and most are both COUNT, so the copy below fills the array exactly.
    auto numbers = ReadNumbers(object.at(key), key, COUNT, COUNT);
    if (!numbers) return std::unexpected(numbers.error());
    std::array<float, COUNT> fixed{};
    std::copy(numbers->begin(), numbers->end(), fixed.begin());
    return fixed;
}

// Reads the name first so that later refusals can say which property is wrong. It then branches on
// the type: a texture takes a name in "texture", while the other types take numbers in "value".
std::expected<MaterialProperty, std::string> ReadProperty(const json& item) {
    if (!item.is_object()) return std::unexpected("each property must be an object");
    if (auto unknown = FindUnknownKey(item, PROPERTY_KEYS)) return std::unexpected("a property: " + *unknown);
    auto name = RequiredText(item, "name");
    if (!name) return std::unexpected("a property: " + name.error());
    std::string what = "property " + Quoted(*name);
    auto type = RequiredText(item, "type");
    if (!type) return std::unexpected(what + ": " + type.error());

    MaterialProperty property;
    property.name = std::move(*name);
    if (*type == "texture") {
        property.type = MaterialPropertyType::Texture;
        if (item.contains("value")) return std::unexpected(what + " is a texture and takes \"texture\", not \"value\"");
        auto texture = RequiredText(item, "texture");
        if (!texture) return std::unexpected(what + ": " + texture.error());
        property.texture = std::move(*texture);
        return property;
    }
    // Float takes one number, a color three or four (alpha 1 when left out), a vector
    // two to four (the rest 0).
    struct Form {
        // The type's spelling in the JSON, the kind it becomes, how many numbers it may have, and
        // the values used for those left out.
        std::string_view type;
        MaterialPropertyType kind;
        std::size_t least, most;
        Float4 missing;
    };
    constexpr Form FORMS[] = {{"float", MaterialPropertyType::Float, 1, 1, {}},
                              {"color", MaterialPropertyType::Color, 3, 4, {0, 0, 0, 1}},
                              {"vector", MaterialPropertyType::Vector, 2, 4, {}}};
    const Form* form = nullptr;
    for (const Form& candidate : FORMS) {
        if (candidate.type == *type) form = &candidate;
    }
    if (!form) {
        return std::unexpected(what + ": type " + Quoted(*type) + " is not float, color, vector or texture");
    }
    if (item.contains("texture")) {
        return std::unexpected(what + " is a " + *type + " and takes \"value\", not \"texture\"");
    }
    if (!item.contains("value")) return std::unexpected(what + ": \"value\" is missing");
    auto numbers = ReadNumbers(item.at("value"), "value", form->least, form->most);
    if (!numbers) return std::unexpected(what + ": " + numbers.error());
    property.type = form->kind;
    // Starts from the form's defaults, and the copy overwrites as many as were given. A color [1,
    // 0, 0] becomes 1, 0, 0, 1 and a vector [2, 3] becomes 2, 3, 0, 0. `most` must stay at 4 or
    // below for the copy to fit.
    std::array<float, 4> value{form->missing.x, form->missing.y, form->missing.z, form->missing.w};
    std::copy(numbers->begin(), numbers->end(), value.begin());
    property.value = {value[0], value[1], value[2], value[3]};
    return property;
}

}  // namespace

// Only the file name is matched, but the folders stay in the asset name. Files that differ only in
// extension, such as "a.png" and "a.txt", get the same name; finding such clashes is left to the
// caller.
AssetFileName NameAsset(std::string_view path) {
    std::string_view file = FileName(path);
    for (const Suffix& suffix : SUFFIXES) {
        // A file that is nothing but the extension keeps its name.
        if (file.size() > suffix.text.size() && EndsWithNoCase(file, suffix.text)) {
            return {suffix.kind, std::string(path.substr(0, path.size() - suffix.text.size()))};
        }
    }
    std::size_t dot = file.rfind('.');
    // A file without a dot, or whose only dot comes first, has no extension to cut and keeps its
    // full path as name.
    if (dot == std::string_view::npos || dot == 0) return {AssetKind::Bytes, std::string(path)};
    // Only the last extension goes: in "data/a.tar.gz" the file name has 8 characters with the
    // last dot at 5, so 3 are cut and "data/a.tar" is left.
    return {AssetKind::Bytes, std::string(path.substr(0, path.size() - (file.size() - dot)))};
}

bool IsScriptFile(std::string_view path) {
    std::string_view file = FileName(path);
    return file.size() > SCRIPT_EXTENSION.size() && EndsWithNoCase(file, SCRIPT_EXTENSION);
}

// The path must have passed IsScriptFile, as the extension's length is cut off without looking at
// it.
std::expected<std::string, std::string> ModuleName(std::string_view path) {
    std::string module(path.substr(0, path.size() - SCRIPT_EXTENSION.size()));
    // Tested after the cut, so the extension's own dot does not count, and before "/" becomes ".",
    // so a dot found here came from a name. "ui/v1.2.lua" is refused.
    if (module.find('.') != std::string::npos) {
        return std::unexpected("holds \".\" in a folder or file name, which its module name would read as a folder");
    }
    std::replace(module.begin(), module.end(), '/', '.');
    return module;
}

// Only the form is checked here. Whether a named texture exists depends on the other bundles and
// is checked where the material is packed.
std::expected<MaterialData, std::string> ParseMaterial(std::string_view text) {
    auto object = ParseObject(text, MATERIAL_KEYS, "material");
    if (!object) return std::unexpected(object.error());
    auto shader = RequiredText(*object, "shader");
    if (!shader) return std::unexpected(shader.error());
    MaterialData material;
    material.shader = std::move(*shader);
    // "properties" may be left out, which gives a material with a shader and no properties.
    if (object->contains("properties")) {
        const json& properties = object->at("properties");
        if (!properties.is_array()) return std::unexpected("\"properties\" must be a list of objects");
        for (const json& item : properties) {
            auto property = ReadProperty(item);
            if (!property) return std::unexpected(property.error());
            material.properties.push_back(std::move(*property));
        }
    }
    return material;
}

std::expected<ShaderData, std::string> ParseShader(std::string_view text) {
    auto object = ParseObject(text, SHADER_KEYS, "shader");
    if (!object) return std::unexpected(object.error());
    auto name = RequiredText(*object, "name");
    if (!name) return std::unexpected(name.error());
    ShaderData shader;
    shader.name = std::move(*name);
    if (object->contains("properties")) {
        auto names = ReadTexts(object->at("properties"), "properties");
        if (!names) return std::unexpected(names.error());
        shader.propertyNames = std::move(*names);
    }
    return shader;
}

std::expected<SpriteData, std::string> ParseSprite(std::string_view text) {
    auto object = ParseObject(text, SPRITE_KEYS, "sprite");
    if (!object) return std::unexpected(object.error());
    auto texture = RequiredText(*object, "texture");
    if (!texture) return std::unexpected(texture.error());
    // No fallback, so "rect" is required; the pivot defaults to 0.5, 0.5 and the border to zeros.
    auto rect = ReadFixed<4>(*object, "rect", std::nullopt);
    if (!rect) return std::unexpected(rect.error());
    auto pivot = ReadFixed<2>(*object, "pivot", std::array<float, 2>{0.5f, 0.5f});
    if (!pivot) return std::unexpected(pivot.error());
    auto border = ReadFixed<4>(*object, "border", std::array<float, 4>{});
    if (!border) return std::unexpected(border.error());
    return SpriteData{.texture = std::move(*texture),
                      .rect = {(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]},
                      .pivot = {(*pivot)[0], (*pivot)[1]},
                      .border = {(*border)[0], (*border)[1], (*border)[2], (*border)[3]}};
}

bool LooksLikeFont(std::string_view bytes) {
    // The first entry needs its explicit length: built from the bare literal, the view would end
    // at the leading zero byte, be empty and match every file.
    constexpr std::string_view SIGNATURES[] = {std::string_view("\0\1\0\0", 4), "true", "OTTO", "ttcf"};
    return std::any_of(std::begin(SIGNATURES), std::end(SIGNATURES),
                       [&](std::string_view signature) { return bytes.starts_with(signature); });
}

}  // namespace moon::tools
