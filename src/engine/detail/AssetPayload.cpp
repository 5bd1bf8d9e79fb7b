/*
 * Converts assets between their in-memory structs and the payload bytes a bundle stores, and
 * checks them. The Encode functions only write; the Check functions state what a well-formed asset
 * is. DecodePayload picks a decoder by kind; sprite, shader, material and manifest are read
 * through PayloadReader, must use up the payload exactly, and then pass the matching Check
 * function. An encoder and its decoder must keep the same field order, as the payload carries no
 * field tags.
 */
#include "engine/detail/AssetPayload.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <set>
#include <span>

#include <nlohmann/json.hpp>

#include "engine/Paths.h"
#include "engine/detail/AssetBundleFormat.h"

namespace moon::detail {

namespace {

// Names inside payloads (shader, property and bundle names) share the asset names' bound.
constexpr std::uint32_t MAX_INNER_NAME_BYTES = MAX_NAME_BYTES;
// Width and height, four bytes each, stored after the pixels so that DecodeTexture can cut them
// off and keep the buffer.
constexpr std::size_t TEXTURE_TRAILER_BYTES = 8;
// Four for the rect, two for the pivot and four for the border.
constexpr std::size_t SPRITE_FLOATS = 10;

std::unexpected<std::string> Fail(std::string why) { return std::unexpected(std::move(why)); }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Refuses NaN as well as the infinities. The sign checks in CheckSprite need this first, because a
// NaN is not less than 0 and would pass them.
bool AllFinite(std::initializer_list<float> values) {
    for (float v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// Appends fields back to back without padding. Values go out in memory order, which is
// little-endian by the assertion in AssetBundleFormat.h.
class PayloadWriter {
public:
    void U8(std::uint8_t value) { m_bytes.push_back(value); }
    void U32(std::uint32_t value) { Append(&value, sizeof value); }
    void F32(float value) { Append(&value, sizeof value); }
    // A 32-bit length, then the bytes without a terminator: abc takes 4 + 3 = 7 bytes. The length
    // is not bounded here, while PayloadReader::Str refuses more than MAX_INNER_NAME_BYTES, so the
    // text must be checked beforehand.
    void Str(std::string_view text) {
        U32(static_cast<std::uint32_t>(text.size()));
        Append(text.data(), text.size());
    }
    void Floats(Float4 v) {
        for (float f : {v.x, v.y, v.z, v.w}) F32(f);
    }
    [[nodiscard]] Bytes Take() { return std::move(m_bytes); }

private:
    void Append(const void* data, std::size_t size) {
        auto* p = static_cast<const std::uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + size);
    }

    Bytes m_bytes;
};

// Reads fields off a payload; every read checks the bytes are there, and a failed read
// leaves the reader failed, so a decoder may read a record and check once.
class PayloadReader {
public:
    explicit PayloadReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    [[nodiscard]] bool ok() const { return m_ok; }
    // True only when no read failed and no byte is left over, so one test after the last field
    // catches both short and overlong payloads.
    [[nodiscard]] bool atEnd() const { return m_ok && m_at == m_bytes.size(); }
    [[nodiscard]] std::size_t remaining() const { return m_ok ? m_bytes.size() - m_at : 0; }

    std::uint8_t U8() { return Take<std::uint8_t>(); }
    std::uint32_t U32() { return Take<std::uint32_t>(); }
    float F32() { return Take<float>(); }
    Float4 Floats() {
        Float4 v;
        v.x = F32();
        v.y = F32();
        v.z = F32();
        v.w = F32();
        return v;
    }
    // The length is checked against the bound and the bytes left before the string is built, so a
    // false length costs no allocation.
    std::string Str() {
        std::uint32_t length = U32();
        if (!m_ok || length > MAX_INNER_NAME_BYTES || length > remaining()) {
            m_ok = false;
            return {};
        }
        std::string text(reinterpret_cast<const char*>(m_bytes.data() + m_at), length);
        m_at += length;
        return text;
    }
    // A count of records of at least `minimumRecordBytes` each, refused when the rest of
    // the payload could not hold that many or when it is over `cap`: the bounds that
    // keep a reserve honest.
    std::uint32_t Count(std::size_t minimumRecordBytes, std::uint32_t cap) {
        std::uint32_t count = U32();
        // The count itself has been read by now, so remaining() covers just what follows: with 20
        // bytes left and records of at least 9, up to 2 are accepted. A refused count returns as
        // 0, so callers reserve nothing and skip their loop.
        if (m_ok && (count > cap || count > remaining() / minimumRecordBytes)) m_ok = false;
        return m_ok ? count : 0;
    }

private:
    template <class T>
    T Take() {
        if (!m_ok || remaining() < sizeof(T)) {
            m_ok = false;
            return T{};
        }
        // Fields may sit at any offset, for instance after a name of 3 bytes; LoadLittle copies
        // them out, so alignment does not matter.
        T value = LoadLittle<T>(m_bytes, m_at);
        m_at += sizeof(T);
        return value;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
    bool m_ok = true;
};

// For names that are not asset paths, so any text is allowed unless it is empty, too long or holds
// a NUL. The first argument leads the message, as in: shader property name is empty.
std::expected<void, std::string> CheckInnerName(std::string_view what, std::string_view name) {
    if (name.empty()) return Fail(std::string(what) + " name is empty");
    if (name.size() > MAX_INNER_NAME_BYTES) return Fail(std::string(what) + " name is longer than 1024 bytes");
    if (name.find('\0') != std::string_view::npos) return Fail(std::string(what) + " name holds a NUL byte");
    return {};
}

// An equal neighbour fails too, so {1, 3, 3} is refused. Lists of zero or one index pass.
bool StrictlyAscending(const std::vector<std::uint32_t>& indices) {
    for (std::size_t i = 1; i < indices.size(); ++i) {
        if (indices[i - 1] >= indices[i]) return false;
    }
    return true;
}

// Takes the payload by value because its buffer becomes the texture's pixels. A 2 x 3 texture has
// 2 * 3 * 4 = 24 pixel bytes, then the width at 24 and the height at 28, 32 bytes in all.
std::expected<AssetPayload, std::string> DecodeTexture(Bytes payload) {
    if (payload.size() < TEXTURE_TRAILER_BYTES) return Fail("texture payload is shorter than its size fields");
    std::size_t pixelBytes = payload.size() - TEXTURE_TRAILER_BYTES;
    std::uint32_t width = LoadLittle<std::uint32_t>(payload, pixelBytes);
    std::uint32_t height = LoadLittle<std::uint32_t>(payload, pixelBytes + 4);
    if (width == 0 || height == 0 || width > MAX_TEXTURE_SIDE || height > MAX_TEXTURE_SIDE) {
        return Fail("texture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels (each side 1.." +
                    std::to_string(MAX_TEXTURE_SIDE) + ")");
    }
    if (std::uint64_t{width} * height * 4 != pixelBytes) {
        return Fail("texture of " + std::to_string(width) + " x " + std::to_string(height) + " holds " +
                    std::to_string(pixelBytes) + " pixel bytes, not width * height * 4");
    }
    Texture2D texture;
    texture.width = static_cast<int>(width);
    texture.height = static_cast<int>(height);
    // Shrinking keeps the buffer: the rows stay where they were decompressed.
    payload.resize(pixelBytes);
    texture.pixels = std::move(payload);
    return texture;
}

std::expected<AssetPayload, std::string> DecodeSprite(const Bytes& payload) {
    PayloadReader in(payload);
    SpriteData sprite;
    sprite.texture = in.Str();
    // Braces evaluate their reads from left to right, which keeps them in the order EncodeSprite
    // wrote; function arguments in parentheses would give no such promise.
    sprite.rect = {in.F32(), in.F32(), in.F32(), in.F32()};
    sprite.pivot = {in.F32(), in.F32()};
    sprite.border = in.Floats();
    if (!in.atEnd())
        return Fail("sprite payload is not a texture name and " + std::to_string(SPRITE_FLOATS) + " floats");
    if (auto checked = CheckSprite(sprite); !checked) return std::unexpected(checked.error());
    return sprite;
}

std::expected<AssetPayload, std::string> DecodeShader(const Bytes& payload) {
    PayloadReader in(payload);
    ShaderData shader;
    shader.name = in.Str();
    std::uint32_t count = in.Count(sizeof(std::uint32_t), MAX_PROPERTIES);
    shader.propertyNames.reserve(count);
    // Testing ok() ends the loop at the first failed read instead of piling up empty names until
    // count is reached.
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) shader.propertyNames.push_back(in.Str());
    if (!in.atEnd()) return Fail("shader payload does not hold a name and its property names");
    if (auto checked = CheckShader(shader); !checked) return std::unexpected(checked.error());
    return shader;
}

std::expected<AssetPayload, std::string> DecodeMaterial(const Bytes& payload) {
    PayloadReader in(payload);
    MaterialData material;
    material.shader = in.Str();
    // The smallest property: an empty name's length, the type, an empty texture name's length.
    std::uint32_t count = in.Count(4 + 1 + 4, MAX_PROPERTIES);
    material.properties.reserve(count);
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
        MaterialProperty property;
        property.name = in.Str();
        std::uint8_t type = in.U8();
        // A failed read gives 0, which lies outside 1..4, so a record cut off before its type ends
        // here and not at the atEnd test.
        if (type < 1 || type > 4) return Fail("material property type " + std::to_string(type) + " is unknown");
        property.type = static_cast<MaterialPropertyType>(type);
        // The type decides what follows: a length and a name for a texture, 16 bytes of floats
        // otherwise, even for a single Float.
        if (property.type == MaterialPropertyType::Texture) {
            property.texture = in.Str();
        } else {
            property.value = in.Floats();
        }
        material.properties.push_back(std::move(property));
    }
    if (!in.atEnd()) return Fail("material payload does not hold a shader name and its properties");
    if (auto checked = CheckMaterial(material); !checked) return std::unexpected(checked.error());
    return material;
}

// Dependencies are stored as indices into the bundle list itself, so they are judged once the
// whole list is read, by CheckManifest.
std::expected<AssetPayload, std::string> DecodeManifest(const Bytes& payload) {
    PayloadReader in(payload);
    ManifestData manifest;
    // The smallest bundle record: a name length and two empty lists.
    std::uint32_t count = in.Count(3 * sizeof(std::uint32_t), MAX_MANIFEST_BUNDLES);
    manifest.bundles.reserve(count);
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
        ManifestData::Bundle bundle;
        bundle.name = in.Str();
        for (auto* list : {&bundle.direct, &bundle.all}) {
            // The cap is the number of bundles, because a valid list names each bundle at most
            // once.
            std::uint32_t n = in.Count(sizeof(std::uint32_t), count);
            list->reserve(n);
            for (std::uint32_t k = 0; k < n && in.ok(); ++k) list->push_back(in.U32());
        }
        manifest.bundles.push_back(std::move(bundle));
    }
    if (!in.atEnd()) return Fail("manifest payload does not hold its bundles and their dependencies");
    if (auto checked = CheckManifest(manifest); !checked) return std::unexpected(checked.error());
    return manifest;
}

}  // namespace

bool IsValidAssetName(std::string_view name) {
    // StaysInside lets a trailing "/" through (a folder); an asset is never one.
    return name.size() <= MAX_NAME_BYTES && !name.ends_with('/') && Paths::StaysInside(name);
}

// The rules DecodeTexture applies to its unsigned fields, here for a struct with signed sides. The
// test for less than 1 comes first, so the casts see positive numbers only.
std::expected<void, std::string> CheckTexture(const Texture2D& texture) {
    if (texture.width < 1 || texture.height < 1 || static_cast<std::uint32_t>(texture.width) > MAX_TEXTURE_SIDE ||
        static_cast<std::uint32_t>(texture.height) > MAX_TEXTURE_SIDE) {
        return Fail("texture of " + std::to_string(texture.width) + " x " + std::to_string(texture.height) +
                    " pixels (each side 1.." + std::to_string(MAX_TEXTURE_SIDE) + ")");
    }
    if (static_cast<std::uint64_t>(texture.width) * static_cast<std::uint64_t>(texture.height) * 4 !=
        texture.pixels.size()) {
        return Fail("texture of " + std::to_string(texture.width) + " x " + std::to_string(texture.height) + " holds " +
                    std::to_string(texture.pixels.size()) + " pixel bytes, not width * height * 4");
    }
    return {};
}

// Covers what can be judged from the sprite alone. Whether the rect fits the texture needs the
// texture's size and is left to CheckSpriteOnTexture.
std::expected<void, std::string> CheckSprite(const SpriteData& sprite) {
    if (!IsValidAssetName(sprite.texture))
        return Fail("sprite names texture " + Quoted(sprite.texture) + ", not an asset name");
    const Rect& r = sprite.rect;
    const Float4& b = sprite.border;
    if (!AllFinite({r.x, r.y, r.width, r.height, sprite.pivot.x, sprite.pivot.y, b.x, b.y, b.z, b.w})) {
        return Fail("sprite geometry holds a number that is not finite");
    }
    if (r.width < 0 || r.height < 0) return Fail("sprite rect has a negative size");
    if (b.x < 0 || b.y < 0 || b.z < 0 || b.w < 0) return Fail("sprite border has a negative side");
    return {};
}

std::expected<void, std::string> CheckSpriteOnTexture(const SpriteData& sprite, int width, int height) {
    const Rect& r = sprite.rect;
    if (r.x < 0 || r.y < 0 || r.xMax() > static_cast<float>(width) || r.yMax() > static_cast<float>(height)) {
        return Fail("sprite rect lies outside its texture " + Quoted(sprite.texture) + " of " + std::to_string(width) +
                    " x " + std::to_string(height));
    }
    const Float4& b = sprite.border;
    // Sides x and z are taken from the width, y and w from the height. In a rect 10 wide, borders
    // of 6 and 4 just fit, while 6 and 5 make 11 and are refused.
    if (b.x + b.z > r.width || b.y + b.w > r.height) return Fail("sprite border is wider than its rect");
    return {};
}

// Besides names and numbers, this makes sure that a property fills only the field its type uses.
// EncodeMaterial writes that field alone, so anything in the other would be lost in the payload.
std::expected<void, std::string> CheckMaterial(const MaterialData& material) {
    if (auto checked = CheckInnerName("material shader", material.shader); !checked) return checked;
    if (material.properties.size() > MAX_PROPERTIES) return Fail("material has more than 65536 properties");
    std::set<std::string_view> seen;
    for (const auto& property : material.properties) {
        if (auto checked = CheckInnerName("material property", property.name); !checked) return checked;
        if (!seen.insert(property.name).second)
            return Fail("material property " + Quoted(property.name) + " appears twice");
        switch (property.type) {
            case MaterialPropertyType::Float:
            case MaterialPropertyType::Color:
            case MaterialPropertyType::Vector:
                if (!AllFinite({property.value.x, property.value.y, property.value.z, property.value.w})) {
                    return Fail("material property " + Quoted(property.name) + " holds a number that is not finite");
                }
                if (!property.texture.empty()) {
                    return Fail("material property " + Quoted(property.name) + " is not a texture but names one");
                }
                break;
            case MaterialPropertyType::Texture:
                if (!property.texture.empty() && !IsValidAssetName(property.texture)) {
                    return Fail("material property " + Quoted(property.name) + " names texture " +
                                Quoted(property.texture) + ", not an asset name");
                }
                if (property.value != Float4{}) {
                    return Fail("material property " + Quoted(property.name) + " is a texture but holds numbers");
                }
                break;
            // DecodeMaterial has already refused such a type; this case is for a struct built in
            // another way.
            default: return Fail("material property " + Quoted(property.name) + " has an unknown type");
        }
    }
    return {};
}

// Property names may come in any order, unlike the bundles of a manifest, so duplicates are found
// with a set rather than by comparing neighbours.
std::expected<void, std::string> CheckShader(const ShaderData& shader) {
    if (auto checked = CheckInnerName("shader", shader.name); !checked) return checked;
    if (shader.propertyNames.size() > MAX_PROPERTIES) return Fail("shader has more than 65536 properties");
    std::set<std::string_view> seen;
    for (const auto& property : shader.propertyNames) {
        if (auto checked = CheckInnerName("shader property", property); !checked) return checked;
        if (!seen.insert(property).second) return Fail("shader property " + Quoted(property) + " appears twice");
    }
    return {};
}

// Bundles must be in strict name order, which also rules out duplicates, and dependencies refer to
// them by position. With three bundles the valid indices are 0 to 2, and bundle 1 may list just 0
// and 2.
std::expected<void, std::string> CheckManifest(const ManifestData& manifest) {
    const auto count = manifest.bundles.size();
    if (count > MAX_MANIFEST_BUNDLES) return Fail("manifest lists more than 1048576 bundles");
    for (std::size_t i = 0; i < count; ++i) {
        const auto& bundle = manifest.bundles[i];
        if (!IsValidAssetName(bundle.name))
            return Fail("manifest bundle " + Quoted(bundle.name) + " is not a bundle name");
        if (i > 0 && !(manifest.bundles[i - 1].name < bundle.name)) {
            return Fail("manifest bundles are not sorted by name or appear twice at " + Quoted(bundle.name));
        }
        for (const auto* list : {&bundle.direct, &bundle.all}) {
            if (!StrictlyAscending(*list))
                return Fail("manifest dependencies of " + Quoted(bundle.name) + " are not sorted");
            for (std::uint32_t index : *list) {
                if (index >= count) return Fail("manifest dependency of " + Quoted(bundle.name) + " is out of range");
                if (index == i) return Fail("manifest bundle " + Quoted(bundle.name) + " depends on itself");
            }
        }
        // Every direct dependency is among all of them; both lists are sorted.
        std::size_t k = 0;
        // Walks both lists once, k never going back. With direct {2, 5} and all {1, 2, 4, 5}, k
        // stops at 1 for index 2 and at 3 for index 5. Without the 5 in all, k would reach the end
        // and the manifest would be refused.
        for (std::uint32_t index : bundle.direct) {
            while (k < bundle.all.size() && bundle.all[k] < index) ++k;
            if (k == bundle.all.size() || bundle.all[k] != index) {
                return Fail("manifest bundle " + Quoted(bundle.name) + " has a direct dependency missing from all");
            }
        }
    }
    return {};
}

std::expected<void, std::string> CheckTemplate(std::string_view json) {
    // This tests the syntax alone: accept reports bad input by returning false instead of
    // throwing, and builds no document.
    if (!nlohmann::json::accept(json)) return Fail("template is not JSON");
    return {};
}

// The inverse of DecodeTexture. The pixel bytes must already match the sides, as CheckTexture
// demands, because the trailer goes wherever the pixels end.
Bytes EncodeTexture(const Texture2D& texture) {
    Bytes bytes;
    bytes.reserve(texture.pixels.size() + TEXTURE_TRAILER_BYTES);
    bytes.assign(texture.pixels.begin(), texture.pixels.end());
    bytes.resize(texture.pixels.size() + TEXTURE_TRAILER_BYTES);
    StoreLittle<std::uint32_t>(bytes, texture.pixels.size(), static_cast<std::uint32_t>(texture.width));
    StoreLittle<std::uint32_t>(bytes, texture.pixels.size() + 4, static_cast<std::uint32_t>(texture.height));
    return bytes;
}

Bytes EncodeSprite(const SpriteData& sprite) {
    PayloadWriter out;
    out.Str(sprite.texture);
    // The order DecodeSprite reads: rect, pivot, then border. A texture name of 5 bytes gives a
    // payload of 4 + 5 + 10 * 4 = 49 bytes.
    for (float f :
         {sprite.rect.x, sprite.rect.y, sprite.rect.width, sprite.rect.height, sprite.pivot.x, sprite.pivot.y}) {
        out.F32(f);
    }
    out.Floats(sprite.border);
    return out.Take();
}

// A Float property with a name of one byte takes 4 + 1 bytes for the name, 1 for the type and 16
// for the value, 22 in all.
Bytes EncodeMaterial(const MaterialData& material) {
    PayloadWriter out;
    out.Str(material.shader);
    out.U32(static_cast<std::uint32_t>(material.properties.size()));
    for (const auto& property : material.properties) {
        out.Str(property.name);
        out.U8(static_cast<std::uint8_t>(property.type));
        if (property.type == MaterialPropertyType::Texture) {
            out.Str(property.texture);
        } else {
            out.Floats(property.value);
        }
    }
    return out.Take();
}

Bytes EncodeShader(const ShaderData& shader) {
    PayloadWriter out;
    out.Str(shader.name);
    out.U32(static_cast<std::uint32_t>(shader.propertyNames.size()));
    for (const auto& property : shader.propertyNames) out.Str(property);
    return out.Take();
}

// For each bundle the direct list comes before the full one, each led by its count. A bundle with
// a 3-byte name, one direct dependency and two in all takes 7 + 8 + 12 = 27 bytes.
Bytes EncodeManifest(const ManifestData& manifest) {
    PayloadWriter out;
    out.U32(static_cast<std::uint32_t>(manifest.bundles.size()));
    for (const auto& bundle : manifest.bundles) {
        out.Str(bundle.name);
        for (const auto* list : {&bundle.direct, &bundle.all}) {
            out.U32(static_cast<std::uint32_t>(list->size()));
            for (std::uint32_t index : *list) out.U32(index);
        }
    }
    return out.Take();
}

// Takes the payload by value so that the raw kinds and the texture can keep its buffer; the other
// kinds copy what they need out of it.
std::expected<AssetPayload, std::string> DecodePayload(AssetKind kind, Bytes payload) {
    switch (kind) {
        case AssetKind::Text:
        case AssetKind::Bytes:
        // These three kinds yield the same type with no check of the content, so the caller needs
        // the kind to tell them apart.
        case AssetKind::Font: return AssetPayload(std::move(payload));
        case AssetKind::Template: {
            std::string json(AsText(payload));
            if (auto checked = CheckTemplate(json); !checked) return std::unexpected(checked.error());
            return AssetPayload(std::move(json));
        }
        case AssetKind::Texture: return DecodeTexture(std::move(payload));
        case AssetKind::Sprite: return DecodeSprite(payload);
        case AssetKind::Material: return DecodeMaterial(payload);
        case AssetKind::Shader: return DecodeShader(payload);
        case AssetKind::Manifest: return DecodeManifest(payload);
    }
    // Reached when kind holds a value outside the cases above, which a cast from a number can
    // produce.
    return Fail("asset kind " + std::to_string(static_cast<int>(kind)) + " is unknown");
}

}  // namespace moon::detail
