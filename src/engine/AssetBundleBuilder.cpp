/*
 * Collects assets in memory as payloads and lays them out as one bundle file. Structured assets
 * are checked and encoded by their own adder; then everything goes through Add, which applies the
 * limits on name, size and count and keeps the result in a map sorted by name. Write only reads
 * that map: it tests sprites against their textures, plans where each payload goes, then fills the
 * buffer in the same map order. Failures come back as text, and a refused asset leaves the map as
 * it was.
 */
#include "engine/AssetBundleBuilder.h"

#include <lz4.h>
#include <lz4hc.h>

#include <algorithm>
#include <limits>
#include <set>

#include "engine/detail/AssetBundleFormat.h"
#include "engine/detail/AssetPayload.h"

namespace moon {

namespace {

using detail::AlignUp;
using detail::StoreLittle;

std::unexpected<std::string> Fail(std::string why) { return std::unexpected(std::move(why)); }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The LZ4 block of `payload` when it saves at least a sixteenth of it; a smaller saving
// is not worth the decompression on every take. Empty when it does not pay.
Bytes Compress(const Bytes& payload, BundleCompression compression) {
    if (compression == BundleCompression::None || payload.empty()) return {};
    // LZ4 takes int sizes, so this cast leans on the MAX_ASSET_BYTES limit that Add enforced when
    // the payload came in.
    const int fullSize = static_cast<int>(payload.size());
    Bytes block(static_cast<std::size_t>(LZ4_compressBound(fullSize)));
    const auto* source = reinterpret_cast<const char*>(payload.data());
    auto* target = reinterpret_cast<char*>(block.data());
    int written = compression == BundleCompression::High
                      ? LZ4_compress_HC(source, target, fullSize, static_cast<int>(block.size()), LZ4HC_CLEVEL_DEFAULT)
                      : LZ4_compress_default(source, target, fullSize, static_cast<int>(block.size()));
    auto stored = static_cast<std::uint64_t>(written);
    // A 1600-byte payload may take at most 1500 bytes (1600 - 100) as a block; at 1501 it goes in
    // raw. Under 16 bytes the sixteenth rounds down to 0, so the stored >= size test is what turns
    // away a block of equal length. The last test drops blocks that would expand by more than
    // LZ4_MAX_EXPANSION times.
    if (written <= 0 || stored >= payload.size() || stored > payload.size() - payload.size() / 16 ||
        payload.size() > stored * detail::LZ4_MAX_EXPANSION) {
        return {};
    }
    block.resize(stored);
    return block;
}

// All bundles reachable from `start` through direct dependencies, without `start`.
std::vector<std::uint32_t> Closure(const std::vector<std::vector<std::uint32_t>>& direct, std::uint32_t start) {
    std::vector<bool> seen(direct.size(), false);
    std::vector<std::uint32_t> pending{start};
    // Marking the start first keeps it out of its own list even when dependencies loop: with 0
    // using 1, 1 using 2 and 2 using 0, the answer for 0 is 1, 2. Marking on discovery lists a
    // bundle reached by two paths once.
    seen[start] = true;
    std::vector<std::uint32_t> all;
    while (!pending.empty()) {
        std::uint32_t at = pending.back();
        pending.pop_back();
        for (std::uint32_t next : direct[at]) {
            if (seen[next]) continue;
            seen[next] = true;
            all.push_back(next);
            pending.push_back(next);
        }
    }
    // The walk finds bundles in stack order, but the manifest keeps its lists in index order,
    // which is also name order.
    std::sort(all.begin(), all.end());
    return all;
}

}  // namespace

AssetBundleBuilder::Added AssetBundleBuilder::Add(std::string name, Pending pending) {
    if (!detail::IsValidAssetName(name)) {
        return Fail("asset name " + Quoted(name) +
                    " is not a relative path that stays inside (no empty, \".\" or \"..\" segment, no leading or "
                    "trailing \"/\", "
                    "no \"\\\", \":\" or NUL, at most 1024 bytes)");
    }
    if (pending.payload.size() > detail::MAX_ASSET_BYTES) {
        return Fail("asset " + Quoted(name) + " is larger than " + std::to_string(detail::MAX_ASSET_BYTES) + " bytes");
    }
    if (m_assets.size() >= detail::MAX_ASSET_COUNT) return Fail("a bundle holds at most 1048576 assets");
    // emplace would silently keep the old entry for a known name, so a duplicate has to be caught
    // here to be reported.
    if (Contains(name)) return Fail("asset " + Quoted(name) + " is in the bundle already");
    m_assets.emplace(std::move(name), std::move(pending));
    return {};
}

AssetBundleBuilder::Added AssetBundleBuilder::AddText(std::string name, std::string_view text) {
    return Add(std::move(name), {AssetKind::Text, ToBytes(text), {}});
}

AssetBundleBuilder::Added AssetBundleBuilder::AddBytes(std::string name, Bytes bytes) {
    return Add(std::move(name), {AssetKind::Bytes, std::move(bytes), {}});
}

AssetBundleBuilder::Added AssetBundleBuilder::AddTexture(std::string name, const Texture2D& texture) {
    if (auto checked = detail::CheckTexture(texture); !checked)
        return Fail("asset " + Quoted(name) + ": " + checked.error());
    // Width and height travel beside the payload so that Write can test sprite rects without
    // decoding the texture.
    return Add(std::move(name),
               {AssetKind::Texture, detail::EncodeTexture(texture), {}, texture.width, texture.height});
}

AssetBundleBuilder::Added AssetBundleBuilder::AddSprite(std::string name, SpriteData sprite) {
    if (auto checked = detail::CheckSprite(sprite); !checked)
        return Fail("asset " + Quoted(name) + ": " + checked.error());
    // Encoded before the sprite is moved away; the sprite itself stays in Pending because Write
    // needs its texture name.
    Bytes payload = detail::EncodeSprite(sprite);
    return Add(std::move(name), {AssetKind::Sprite, std::move(payload), std::move(sprite)});
}

AssetBundleBuilder::Added AssetBundleBuilder::AddFont(std::string name, Bytes fontFile) {
    return Add(std::move(name), {AssetKind::Font, std::move(fontFile), {}});
}

AssetBundleBuilder::Added AssetBundleBuilder::AddMaterial(std::string name, const MaterialData& material) {
    if (auto checked = detail::CheckMaterial(material); !checked) {
        return Fail("asset " + Quoted(name) + ": " + checked.error());
    }
    return Add(std::move(name), {AssetKind::Material, detail::EncodeMaterial(material), {}});
}

AssetBundleBuilder::Added AssetBundleBuilder::AddShader(std::string name, const ShaderData& shader) {
    if (auto checked = detail::CheckShader(shader); !checked)
        return Fail("asset " + Quoted(name) + ": " + checked.error());
    return Add(std::move(name), {AssetKind::Shader, detail::EncodeShader(shader), {}});
}

AssetBundleBuilder::Added AssetBundleBuilder::AddTemplate(std::string name, std::string json) {
    if (auto checked = detail::CheckTemplate(json); !checked)
        return Fail("asset " + Quoted(name) + ": " + checked.error());
    return Add(std::move(name), {AssetKind::Template, ToBytes(json), {}});
}

// Turns names into indices in three passes: number the sorted bundles, translate each dependency
// list, then work out the closures. The closures need their own pass because Closure follows the
// lists of other bundles, which must all be filled in by then.
AssetBundleBuilder::Added AssetBundleBuilder::AddManifest(std::string name,
                                                          const std::vector<ManifestBundle>& bundles) {
    // These pointers, and the string_view keys of indexOf, refer to the caller's bundles, which
    // must stay unchanged until the call returns.
    std::vector<const ManifestBundle*> sorted;
    sorted.reserve(bundles.size());
    for (const auto& bundle : bundles) sorted.push_back(&bundle);
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->name < b->name; });

    ManifestData manifest;
    std::map<std::string_view, std::uint32_t, std::less<>> indexOf;
    for (const auto* bundle : sorted) {
        if (!detail::IsValidAssetName(bundle->name)) {
            return Fail("asset " + Quoted(name) + ": bundle name " + Quoted(bundle->name) + " is not a relative path");
        }
        // size() is read before the insertion, so the first name gets 0 and each index equals the
        // bundle's place in sorted and in manifest.bundles. Given "ui" and "core", core becomes 0
        // and ui 1.
        if (!indexOf.emplace(bundle->name, static_cast<std::uint32_t>(indexOf.size())).second) {
            return Fail("asset " + Quoted(name) + ": bundle " + Quoted(bundle->name) + " is listed twice");
        }
        manifest.bundles.push_back({bundle->name, {}, {}});
    }
    std::vector<std::vector<std::uint32_t>> direct(sorted.size());
    for (std::uint32_t i = 0; i < sorted.size(); ++i) {
        // The set drops repeats and puts the indices in ascending order: ui, core, ui with core 0
        // and ui 1 becomes 0, 1.
        std::set<std::uint32_t> dependencies;
        for (const auto& dependency : sorted[i]->dependencies) {
            auto it = indexOf.find(dependency);
            if (it == indexOf.end()) {
                return Fail("asset " + Quoted(name) + ": bundle " + Quoted(sorted[i]->name) + " depends on " +
                            Quoted(dependency) + ", which the manifest does not list");
            }
            if (it->second == i) {
                return Fail("asset " + Quoted(name) + ": bundle " + Quoted(sorted[i]->name) + " depends on itself");
            }
            dependencies.insert(it->second);
        }
        direct[i].assign(dependencies.begin(), dependencies.end());
    }
    for (std::uint32_t i = 0; i < sorted.size(); ++i) {
        manifest.bundles[i].direct = direct[i];
        manifest.bundles[i].all = Closure(direct, i);
    }
    if (auto checked = detail::CheckManifest(manifest); !checked) {
        return Fail("asset " + Quoted(name) + ": " + checked.error());
    }
    return Add(std::move(name), {AssetKind::Manifest, detail::EncodeManifest(manifest), {}});
}

std::expected<Bytes, std::string> AssetBundleBuilder::Write() const {
    // Checked here rather than in AddSprite, so a sprite may be added before its texture.
    for (const auto& [name, pending] : m_assets) {
        if (pending.kind != AssetKind::Sprite) continue;
        auto texture = m_assets.find(pending.sprite.texture);
        if (texture == m_assets.end() || texture->second.kind != AssetKind::Texture) {
            return Fail("sprite " + Quoted(name) + " names texture " + Quoted(pending.sprite.texture) +
                        ", which is not a texture of the bundle");
        }
        if (auto fits = detail::CheckSpriteOnTexture(pending.sprite, texture->second.width, texture->second.height);
            !fits) {
            return Fail("sprite " + Quoted(name) + ": " + fits.error());
        }
    }

    // Summed in 64 bits so the total cannot wrap before the test. Name offsets and the table size
    // are 32-bit fields, and this limit keeps the casts and nameOffset below from overflowing.
    std::uint64_t namesSize = 0;
    for (const auto& [name, pending] : m_assets) namesSize += name.size();
    if (namesSize > std::numeric_limits<std::uint32_t>::max()) return Fail("the asset names do not fit a name table");

    struct Block {
        Bytes compressed;  // empty: stored raw
        std::uint64_t offset = 0;
    };
    // The file size must be known before the buffer is allocated, so payloads are compressed and
    // placed first. The blocks stand in map order, one per asset.
    std::vector<Block> blocks;
    blocks.reserve(m_assets.size());
    const std::uint64_t namesStart = detail::HEADER_BYTES + m_assets.size() * detail::TOC_ENTRY_BYTES;
    std::uint64_t end = AlignUp(namesStart + namesSize, detail::DATA_ALIGNMENT);
    std::uint64_t dataEnd = end;
    for (const auto& [name, pending] : m_assets) {
        // With 16-byte alignment, a 20-byte block at 96 ends at 116 and the next one starts at
        // 128. An empty payload takes an offset but no room, so the asset after it gets the same
        // offset.
        Block block{Compress(pending.payload, m_options.compression), AlignUp(dataEnd, detail::DATA_ALIGNMENT)};
        dataEnd = block.offset + (block.compressed.empty() ? pending.payload.size() : block.compressed.size());
        blocks.push_back(std::move(block));
    }
    // A file with no assets still ends at its aligned data start, so its size is a
    // multiple of the alignment like any other.
    const std::uint64_t fileSize = std::max(dataEnd, end);

    // Zero fill gives the alignment gaps a fixed value, which identical output for identical
    // assets depends on.
    Bytes file(fileSize, 0);
    std::copy(detail::BUNDLE_MAGIC.begin(), detail::BUNDLE_MAGIC.end(), file.begin());
    StoreLittle<std::uint32_t>(file, detail::HEADER_VERSION, detail::FORMAT_VERSION);
    StoreLittle<std::uint32_t>(file, detail::HEADER_FLAGS, m_scene ? detail::BUNDLE_FLAG_SCENE : 0);
    StoreLittle<std::uint32_t>(file, detail::HEADER_COUNT, static_cast<std::uint32_t>(m_assets.size()));
    StoreLittle<std::uint32_t>(file, detail::HEADER_NAMES_SIZE, static_cast<std::uint32_t>(namesSize));
    StoreLittle<std::uint64_t>(file, detail::HEADER_FILE_SIZE, fileSize);

    std::size_t index = 0;
    std::uint32_t nameOffset = 0;
    // Has to walk the map in the same order as the planning loop, since index pairs each asset
    // with its block.
    for (const auto& [name, pending] : m_assets) {
        const Block& block = blocks[index];
        const bool compressed = !block.compressed.empty();
        const Bytes& stored = compressed ? block.compressed : pending.payload;
        std::span<std::uint8_t> record(file.data() + detail::HEADER_BYTES + index * detail::TOC_ENTRY_BYTES,
                                       detail::TOC_ENTRY_BYTES);
        // Counted from the start of the name table. Names are packed without separators, so names
        // of 3 and 5 bytes sit at 0 and 3, and the length field marks where each ends.
        StoreLittle<std::uint32_t>(record, detail::ENTRY_NAME_OFFSET, nameOffset);
        StoreLittle<std::uint32_t>(record, detail::ENTRY_NAME_LENGTH, static_cast<std::uint32_t>(name.size()));
        StoreLittle<std::uint16_t>(record, detail::ENTRY_KIND, static_cast<std::uint16_t>(pending.kind));
        StoreLittle<std::uint16_t>(record, detail::ENTRY_FLAGS, compressed ? detail::ENTRY_FLAG_LZ4 : 0);
        StoreLittle<std::uint64_t>(record, detail::ENTRY_DATA_OFFSET, block.offset);
        StoreLittle<std::uint64_t>(record, detail::ENTRY_STORED_SIZE, stored.size());
        StoreLittle<std::uint64_t>(record, detail::ENTRY_FULL_SIZE, pending.payload.size());
        std::copy(name.begin(), name.end(), file.begin() + static_cast<std::ptrdiff_t>(namesStart + nameOffset));
        std::copy(stored.begin(), stored.end(), file.begin() + static_cast<std::ptrdiff_t>(block.offset));
        nameOffset += static_cast<std::uint32_t>(name.size());
        ++index;
    }
    return file;
}

}  // namespace moon
