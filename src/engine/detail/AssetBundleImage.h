#pragma once
// An opened bundle file: its bytes (a read-only mapping of the file, or bytes in memory
// it took over) and its checked table of contents. Opening reads the header, the TOC
// and the names and nothing else; an asset's data is read when it is unpacked.
//
// The file is outside input, so opening checks everything the TOC claims before any of
// it is believed (layout in AssetBundleFormat.h): sizes and offsets inside the file,
// no two entries' data overlapping, names valid, sorted and unique, kinds and flags
// known, and full sizes an LZ4 block of the stored size could produce, under
// MAX_ASSET_BYTES. Unpacking allocates only the full size such a checked entry names.
//
// Immutable once opened, so any thread may unpack from it; the AssetBundle and its
// worker's jobs share it. A mapped file must not be truncated in place while open (the
// updater replaces files by renaming, which leaves the mapping on the old file).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Asset.h"
#include "engine/Bytes.h"

namespace moon::detail {

class AssetBundleImage {
public:
    struct Entry {
        std::string_view name;  // points into the image's bytes
        AssetKind kind;
        bool compressed;
        std::uint64_t offset;
        std::uint64_t storedSize;
        std::uint64_t fullSize;
    };

    using OpenResult = std::expected<std::shared_ptr<const AssetBundleImage>, std::string>;

    [[nodiscard]] static OpenResult OpenFile(const std::filesystem::path& path);
    [[nodiscard]] static OpenResult FromBytes(Bytes bytes);

    ~AssetBundleImage();
    AssetBundleImage(const AssetBundleImage&) = delete;
    AssetBundleImage& operator=(const AssetBundleImage&) = delete;

    [[nodiscard]] bool isScene() const { return m_scene; }
    // Sorted by name.
    [[nodiscard]] const std::vector<Entry>& entries() const { return m_entries; }
    // The index of the entry of that name, or -1.
    [[nodiscard]] std::ptrdiff_t Find(std::string_view name) const;

    // The entry's payload, decompressed; the reason when the block does not decode to
    // exactly its full size.
    [[nodiscard]] std::expected<Bytes, std::string> Unpack(const Entry& entry) const;

private:
    AssetBundleImage() = default;
    [[nodiscard]] std::expected<void, std::string> ReadToc();

    std::span<const std::uint8_t> m_bytes;
    Bytes m_owned;              // bytes in memory, when not mapped
    void* m_mapping = nullptr;  // the file's mapping, when mapped
    std::size_t m_mappingSize = 0;
    bool m_scene = false;
    std::vector<Entry> m_entries;
};

}  // namespace moon::detail
