#pragma once
// Signatures of the script bundles, so a client runs only scripts its studio signed.
// A signed file is the file as it always was (the scrambled bundle) followed by a
// trailer: the 64-byte Ed25519 signature of everything before it, then the 8-byte
// marker "MFSIG1\r\n". Servers serve and lists checksum the signed file like any other.
//
// The packer signs with a private key file (PEM); the client verifies against the
// public keys of the build configuration ("scriptSigning": {"publicKeys": [hex, ...]},
// 32 bytes each, several so a studio can rotate keys). With no key configured nothing
// is checked and an unsigned bundle loads as it is. Any thread.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/Bytes.h"

namespace moon {

class ScriptSigning {
public:
    static constexpr std::size_t SIGNATURE_SIZE = 64;
    using Signature = std::array<std::uint8_t, SIGNATURE_SIZE>;
    using PublicKey = std::array<std::uint8_t, 32>;

    struct SignedFile {
        std::span<const std::uint8_t> content;  // the file without its trailer
        std::optional<Signature> signature;     // none: the file carries no trailer
    };
    [[nodiscard]] static SignedFile Split(std::span<const std::uint8_t> file);

    // `content` with the trailer of its signature by the PEM private key at `keyFile`.
    [[nodiscard]] static std::expected<Bytes, std::string> Sign(std::span<const std::uint8_t> content,
                                                                const std::string& keyFile);

    // The public keys of the build configuration; an entry that is not 64 hex digits is
    // an error.
    [[nodiscard]] static std::expected<std::vector<PublicKey>, std::string> ConfiguredKeys();

    // The content of a signed file when one of `keys` verifies it, or why not. With no
    // keys the file is taken as it is (its content, trailer removed when present).
    [[nodiscard]] static std::expected<std::span<const std::uint8_t>, std::string> Verify(
        std::span<const std::uint8_t> file, std::span<const PublicKey> keys);
};

}  // namespace moon
