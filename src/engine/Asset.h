#pragma once
// The assets an asset bundle holds, one class per kind, and the plain descriptions the
// builder takes for the kinds that are more than bytes. An asset is immutable once made
// and is owned by std::shared_ptr: the bundle it came from caches it, and whoever took
// it shares it. It is also an engine Object, so a Handle<const T> observes it: unloading
// its bundle with its assets marks it destroyed (handles answer nullptr) while shared_ptr
// holders keep valid memory. Made and used on the main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Bytes.h"
#include "engine/MathTypes.h"
#include "engine/Object.h"
#include "engine/Texture2D.h"

namespace moon {

class AssetBundle;

// The numbers are the file's kind field; they never change meaning.
enum class AssetKind : std::uint16_t {
    Text = 1,
    Bytes = 2,
    Texture = 3,
    Sprite = 4,
    Font = 5,
    Material = 6,
    Shader = 7,
    Template = 8,
    Manifest = 9,
};

[[nodiscard]] std::string_view ToString(AssetKind kind);
[[nodiscard]] bool IsKnownAssetKind(std::uint16_t value);

// Four floats: a color (r, g, b, a), a vector (x, y, z, w) or a sprite border (left,
// bottom, right, top), in that order.
struct Float4 {
    float x = 0, y = 0, z = 0, w = 0;
    friend bool operator==(Float4, Float4) = default;
};

struct SpriteData {
    std::string texture;  // the name of a Texture asset in the same bundle
    Rect rect;            // in texture pixels, inside the texture
    Vector2 pivot;        // relative to the rect: (0.5, 0.5) is its centre
    Float4 border;        // left, bottom, right, top, in pixels, for nine-slicing
    friend bool operator==(const SpriteData&, const SpriteData&) = default;
};

// The numbers are the file's property type field.
enum class MaterialPropertyType : std::uint8_t { Float = 1, Color = 2, Vector = 3, Texture = 4 };

struct MaterialProperty {
    std::string name;
    MaterialPropertyType type = MaterialPropertyType::Float;
    Float4 value;         // Float uses x; unused by Texture
    std::string texture;  // Texture only: a texture asset's name, in this bundle or a dependency; empty: none
    friend bool operator==(const MaterialProperty&, const MaterialProperty&) = default;
};

struct MaterialData {
    std::string shader;
    std::vector<MaterialProperty> properties;  // names unique, in the order given
    friend bool operator==(const MaterialData&, const MaterialData&) = default;
};

struct ShaderData {
    std::string name;                        // the shader's own name ("UI/Default")
    std::vector<std::string> propertyNames;  // unique, in the order given
    friend bool operator==(const ShaderData&, const ShaderData&) = default;
};

class Asset : public Object {
public:
    static constexpr std::string_view TYPE_NAME = "Asset";
    [[nodiscard]] const std::string& name() const { return m_name; }
    [[nodiscard]] AssetKind kind() const { return m_kind; }

protected:
    Asset(std::string name, AssetKind kind) : m_name(std::move(name)), m_kind(kind) {}

private:
    friend class AssetBundle;
    // Asset objects are const to everyone but their bundle, which is the one place that
    // may declare them gone.
    void MarkUnloaded() const { const_cast<Asset*>(this)->MarkDestroyed(); }

    std::string m_name;
    AssetKind m_kind;
};

// Text and Bytes assets: the same bytes, read as text or not.
class TextAsset final : public Asset {
public:
    static constexpr std::string_view TYPE_NAME = "TextAsset";
    TextAsset(std::string name, AssetKind kind, Bytes bytes)
        : Asset(std::move(name), kind), m_bytes(std::move(bytes)) {}

    [[nodiscard]] std::string_view text() const { return AsText(m_bytes); }
    [[nodiscard]] const Bytes& bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
};

class TextureAsset final : public Asset {
public:
    static constexpr std::string_view TYPE_NAME = "TextureAsset";
    // The texture takes the asset's name, so whoever shows the pixels alone still knows it.
    TextureAsset(std::string name, Texture2D texture)
        : Asset(std::move(name), AssetKind::Texture), m_texture(std::move(texture)) {
        m_texture.name = this->name();
    }

    [[nodiscard]] const Texture2D& texture() const { return m_texture; }
    [[nodiscard]] int width() const { return m_texture.width; }
    [[nodiscard]] int height() const { return m_texture.height; }

private:
    Texture2D m_texture;
};

class SpriteAsset final : public Asset {
public:
    static constexpr std::string_view TYPE_NAME = "SpriteAsset";
    SpriteAsset(std::string name, SpriteData data, std::shared_ptr<const TextureAsset> texture)
        : Asset(std::move(name), AssetKind::Sprite), m_data(std::move(data)), m_texture(std::move(texture)) {}

    // Shared with the bundle's cache: every sprite of one texture holds the same one.
    [[nodiscard]] const std::shared_ptr<const TextureAsset>& texture() const { return m_texture; }
    [[nodiscard]] const std::string& textureName() const { return m_data.texture; }
    [[nodiscard]] Rect rect() const { return m_data.rect; }
    [[nodiscard]] Vector2 pivot() const { return m_data.pivot; }
    [[nodiscard]] Float4 border() const { return m_data.border; }
    [[nodiscard]] const SpriteData& data() const { return m_data; }

private:
    SpriteData m_data;
    std::shared_ptr<const TextureAsset> m_texture;
};

// The font file's bytes as packed; the text renderer opens them.
class FontAsset final : public Asset {
public:
    static constexpr std::string_view TYPE_NAME = "FontAsset";
    FontAsset(std::string name, Bytes bytes) : Asset(std::move(name), AssetKind::Font), m_bytes(std::move(bytes)) {}

    [[nodiscard]] const Bytes& bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
};

class MaterialAsset final : public Asset {
public:
    static constexpr std::string_view TYPE_NAME = "MaterialAsset";
    MaterialAsset(std::string name, MaterialData data)
        : Asset(std::move(name), AssetKind::Material), m_data(std::move(data)) {}

    [[nodiscard]] const std::string& shaderName() const { return m_data.shader; }
    [[nodiscard]] const std::vector<MaterialProperty>& properties() const { return m_data.properties; }
    // Nothing when the material has no property of that name.
    [[nodiscard]] const MaterialProperty* FindProperty(std::string_view propertyName) const;
    [[nodiscard]] const MaterialData& data() const { return m_data; }

private:
    MaterialData m_data;
};

class ShaderAsset final : public Asset {
public:
    static constexpr std::string_view TYPE_NAME = "ShaderAsset";
    ShaderAsset(std::string name, ShaderData data)
        : Asset(std::move(name), AssetKind::Shader), m_data(std::move(data)) {}

    [[nodiscard]] const std::string& shaderName() const { return m_data.name; }
    [[nodiscard]] const std::vector<std::string>& propertyNames() const { return m_data.propertyNames; }
    [[nodiscard]] const ShaderData& data() const { return m_data; }

private:
    ShaderData m_data;
};

// An object template as JSON text, checked to parse when packed and when taken; its form
// and the making of objects from it are in TemplateInstantiate.h.
class TemplateAsset final : public Asset {
public:
    static constexpr std::string_view TYPE_NAME = "TemplateAsset";
    TemplateAsset(std::string name, std::string json)
        : Asset(std::move(name), AssetKind::Template), m_json(std::move(json)) {}

    [[nodiscard]] const std::string& json() const { return m_json; }

private:
    std::string m_json;
};

}  // namespace moon
