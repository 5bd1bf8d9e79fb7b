#pragma once
// An asset's payload: the bytes a TOC entry holds once decompressed, per kind, and the
// checks both the builder (before it writes) and the reader (before it makes an asset)
// apply, so a bundle the builder accepts is one the reader accepts. Pure functions on
// values; any thread, which is what lets the bundle worker decode off the main thread.
//
// Payloads are little-endian; "str" is a u32 byte length and the bytes.
//   Text, Bytes, Font  the bytes as given
//   Template           JSON text that parses
//   Texture            width * height * 4 bytes of RGBA rows from the top, then u32 width,
//                      u32 height (1..MAX_TEXTURE_SIDE). The size comes last so the rows
//                      decompress straight into the texture's own pixel buffer.
//   Sprite             str texture name, then f32 rect x, y, width, height, pivot x, y,
//                      border left, bottom, right, top
//   Shader             str shader name, u32 count, count x str property name
//   Material           str shader name, u32 count, count x (str name, u8 type, then a
//                      str texture name for Texture or f32 x 4 for the others)
//   Manifest           u32 count, count x (str bundle name, u32 n, n x u32 index of a
//                      direct dependency, u32 m, m x u32 index of any dependency); the
//                      bundles sorted by name, each list strictly ascending, no bundle
//                      among its own dependencies, every direct one also among all
// Floats are finite; names inside payloads are unique where the asset says so.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "engine/Asset.h"
#include "engine/AssetBundleManifest.h"
#include "engine/Bytes.h"
#include "engine/Texture2D.h"

namespace moon::detail {

inline constexpr std::uint32_t MAX_TEXTURE_SIDE = 8192;
// Counts inside payloads are bounded by more than the payload's size: an LZ4 block can
// expand 255 times, and each record becomes an object several times its stored size,
// so a few megabytes of file could otherwise ask for gigabytes.
inline constexpr std::uint32_t MAX_PROPERTIES = 1u << 16;
inline constexpr std::uint32_t MAX_MANIFEST_BUNDLES = 1u << 20;

// What a payload decodes to: Bytes (Text, Bytes, Font), std::string (Template) or the
// kind's description.
using AssetPayload = std::variant<Bytes, std::string, Texture2D, SpriteData, MaterialData, ShaderData, ManifestData>;

// A name a bundle may hold: a relative path of at most MAX_NAME_BYTES that stays inside
// (no empty, "." or ".." segment, no leading or trailing "/", no "\", ":" or NUL).
[[nodiscard]] bool IsValidAssetName(std::string_view name);

[[nodiscard]] std::expected<void, std::string> CheckTexture(const Texture2D& texture);
[[nodiscard]] std::expected<void, std::string> CheckSprite(const SpriteData& sprite);
// The rect and border fit the texture the sprite names.
[[nodiscard]] std::expected<void, std::string> CheckSpriteOnTexture(const SpriteData& sprite, int width, int height);
[[nodiscard]] std::expected<void, std::string> CheckMaterial(const MaterialData& material);
[[nodiscard]] std::expected<void, std::string> CheckShader(const ShaderData& shader);
[[nodiscard]] std::expected<void, std::string> CheckManifest(const ManifestData& manifest);
[[nodiscard]] std::expected<void, std::string> CheckTemplate(std::string_view json);

// Encoders take values their check accepted.
[[nodiscard]] Bytes EncodeTexture(const Texture2D& texture);
[[nodiscard]] Bytes EncodeSprite(const SpriteData& sprite);
[[nodiscard]] Bytes EncodeMaterial(const MaterialData& material);
[[nodiscard]] Bytes EncodeShader(const ShaderData& shader);
[[nodiscard]] Bytes EncodeManifest(const ManifestData& manifest);

// The payload of `kind`, or why it does not decode. Takes the bytes so the common
// kinds move them into the asset instead of copying.
[[nodiscard]] std::expected<AssetPayload, std::string> DecodePayload(AssetKind kind, Bytes payload);

}  // namespace moon::detail
