#pragma once
// Writes an asset bundle: the packer tool feeds it a content folder's assets, tests feed
// it values. Each Add checks its asset the way the reader will (a valid, unused name; a
// payload that decodes for its kind) and refuses it with the reason; Write checks what
// spans assets (a sprite's texture must be in the bundle and hold the sprite's rect) and
// lays the file out as detail/AssetBundleFormat.h describes: header, table of contents
// sorted by name, then each payload as an LZ4 block, or raw when compression does not
// pay, at a 16-byte aligned offset.
//
// Deterministic: the same assets give the same bytes whatever order they were added in.
// Any thread, one builder per thread.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Asset.h"
#include "engine/AssetBundleManifest.h"
#include "engine/Bytes.h"
#include "engine/Texture2D.h"

namespace moon {

enum class BundleCompression {
    None,  // every payload raw (content that is compressed already, tests)
    Fast,  // LZ4's default compressor
    High,  // LZ4's high-compression mode: slower packing, the same fast reading
};

struct AssetBundleBuildOptions {
    BundleCompression compression = BundleCompression::Fast;
};

class AssetBundleBuilder {
public:
    using Added = std::expected<void, std::string>;

    explicit AssetBundleBuilder(AssetBundleBuildOptions options = {}) : m_options(options) {}

    // kind is Text or Bytes: the same payload, told apart for the reader.
    [[nodiscard]] Added AddText(std::string name, std::string_view text);
    [[nodiscard]] Added AddBytes(std::string name, Bytes bytes);
    [[nodiscard]] Added AddTexture(std::string name, const Texture2D& texture);
    [[nodiscard]] Added AddSprite(std::string name, SpriteData sprite);
    [[nodiscard]] Added AddFont(std::string name, Bytes fontFile);
    [[nodiscard]] Added AddMaterial(std::string name, const MaterialData& material);
    [[nodiscard]] Added AddShader(std::string name, const ShaderData& shader);
    [[nodiscard]] Added AddTemplate(std::string name, std::string json);
    // Every bundle of a build with its direct dependencies, each named in the list; the
    // builder sorts them and works out all (transitive) dependencies.
    [[nodiscard]] Added AddManifest(std::string name, const std::vector<ManifestBundle>& bundles);

    void SetScene(bool scene) { m_scene = scene; }

    [[nodiscard]] bool Contains(std::string_view name) const { return m_assets.find(name) != m_assets.end(); }
    [[nodiscard]] std::size_t size() const { return m_assets.size(); }

    // The bundle's bytes, or why the assets do not make one.
    [[nodiscard]] std::expected<Bytes, std::string> Write() const;

private:
    struct Pending {
        AssetKind kind;
        Bytes payload;
        SpriteData sprite;          // Sprite: checked against its texture at Write
        int width = 0, height = 0;  // Texture
    };

    [[nodiscard]] Added Add(std::string name, Pending pending);

    AssetBundleBuildOptions m_options;
    bool m_scene = false;
    std::map<std::string, Pending, std::less<>> m_assets;  // sorted: the TOC's order
};

}  // namespace moon
