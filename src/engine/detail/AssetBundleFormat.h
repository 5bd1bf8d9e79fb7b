#pragma once
// The layout of an asset bundle file, shared by the writer (AssetBundleBuilder) and the
// reader (AssetBundleImage), and the little-endian field helpers both use. Plain
// constants and functions; any thread.
//
// A bundle is little-endian with fixed-width fields, in four regions:
//
//   header    32 bytes at offset 0
//     0  u8[8]  magic "MOONBNDL"
//     8  u32    format version (FORMAT_VERSION)
//    12  u32    bundle flags: bit 0 = scene bundle; the other bits are zero
//    16  u32    asset count
//    20  u32    size of the name table in bytes
//    24  u64    size of the whole file in bytes
//   TOC       asset count entries of 40 bytes from offset 32, sorted by name (byte order,
//             no two equal)
//     0  u32    name offset, from the start of the name table
//     4  u32    name length (1..MAX_NAME_BYTES; a relative path that stays inside)
//     8  u16    kind (AssetKind)
//    10  u16    entry flags: bit 0 = LZ4 block; the other bits are zero
//    12  u32    zero
//    16  u64    data offset from the start of the file, a multiple of DATA_ALIGNMENT
//    24  u64    stored size (what the file holds)
//    32  u64    full size (the payload once decompressed; equal to the stored size
//               for a raw entry)
//   names     the entries' names, in TOC order, without terminators
//   data      from the first multiple of DATA_ALIGNMENT after the names: each entry's
//             stored bytes at its offset, in TOC order, zero padding between them;
//             the file ends where the last entry's data ends (at the aligned start
//             of the data when no entry holds any)
//
// A payload is stored as one LZ4 block when that saves at least a sixteenth of it,
// raw otherwise. The payloads per kind are described in AssetPayload.h. Nothing in the
// file depends on time, memory addresses or the order assets were added, so the same
// assets give the same bytes.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace moon::detail {

static_assert(std::endian::native == std::endian::little, "bundles are read and written in place as little-endian");

inline constexpr std::string_view BUNDLE_MAGIC{"MOONBNDL", 8};
inline constexpr std::uint32_t FORMAT_VERSION = 1;

inline constexpr std::size_t HEADER_BYTES = 32;
inline constexpr std::size_t TOC_ENTRY_BYTES = 40;
// Data offsets are multiples of this, so a mapped file hands out aligned payloads.
inline constexpr std::uint64_t DATA_ALIGNMENT = 16;

inline constexpr std::uint32_t BUNDLE_FLAG_SCENE = 1u << 0;
inline constexpr std::uint32_t KNOWN_BUNDLE_FLAGS = BUNDLE_FLAG_SCENE;
inline constexpr std::uint16_t ENTRY_FLAG_LZ4 = 1u << 0;
inline constexpr std::uint16_t KNOWN_ENTRY_FLAGS = ENTRY_FLAG_LZ4;

// Bounds that keep a hostile file from asking for more than content ever needs.
inline constexpr std::uint32_t MAX_NAME_BYTES = 1024;
inline constexpr std::uint32_t MAX_ASSET_COUNT = 1u << 20;
inline constexpr std::uint64_t MAX_ASSET_BYTES = 1ull << 30;
// LZ4 turns one input byte into at most 255 output bytes (a run of length-extension
// bytes); a block that claims more cannot be telling the truth.
inline constexpr std::uint64_t LZ4_MAX_EXPANSION = 255;

// Field offsets inside the header and inside a TOC entry.
inline constexpr std::size_t HEADER_VERSION = 8;
inline constexpr std::size_t HEADER_FLAGS = 12;
inline constexpr std::size_t HEADER_COUNT = 16;
inline constexpr std::size_t HEADER_NAMES_SIZE = 20;
inline constexpr std::size_t HEADER_FILE_SIZE = 24;
inline constexpr std::size_t ENTRY_NAME_OFFSET = 0;
inline constexpr std::size_t ENTRY_NAME_LENGTH = 4;
inline constexpr std::size_t ENTRY_KIND = 8;
inline constexpr std::size_t ENTRY_FLAGS = 10;
inline constexpr std::size_t ENTRY_RESERVED = 12;
inline constexpr std::size_t ENTRY_DATA_OFFSET = 16;
inline constexpr std::size_t ENTRY_STORED_SIZE = 24;
inline constexpr std::size_t ENTRY_FULL_SIZE = 32;

[[nodiscard]] constexpr std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Readers take a span the caller has checked to hold the field.
template <class T>
[[nodiscard]] T LoadLittle(std::span<const std::uint8_t> bytes, std::size_t at) {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

template <class T>
void StoreLittle(std::span<std::uint8_t> bytes, std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

}  // namespace moon::detail
