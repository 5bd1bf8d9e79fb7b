/*
 * Signs and checks files with OpenSSL's EVP calls. Sign appends signature and marker in the order
 * Split takes them off from the end, and Verify runs Split before trying keys, which
 * ConfiguredKeys can supply. The spans that Split and Verify return point into the caller's
 * buffer, so that buffer must outlive them. Errors travel as text in the expected results.
 */
#include "common/ScriptSigning.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "common/BuildConfig.h"

namespace moon {

namespace {

constexpr std::string_view MARKER = "MFSIG1\r\n";
// 64 signature bytes plus 8 marker bytes make 72; the view's size leaves out the literal's closing
// zero.
constexpr std::size_t TRAILER_SIZE = ScriptSigning::SIGNATURE_SIZE + MARKER.size();

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using ContextPtr = std::unique_ptr<EVP_MD_CTX, ContextFree>;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// False means a mismatch as well as a key or context that could not be set up; either way Verify
// goes on to the next key.
bool VerifiesWith(const ScriptSigning::PublicKey& raw, std::span<const std::uint8_t> content,
                  const ScriptSigning::Signature& signature) {
    KeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size()));
    ContextPtr context(EVP_MD_CTX_new());
    if (!key || !context) return false;
    // Ed25519 signs the message itself, so there is no digest to name.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // The call answers 0 for a wrong signature and may answer a negative number for other errors,
    // so only an exact 1 counts as a match.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), content.data(), content.size()) == 1;
}

}  // namespace

// Looks only at length and marker; the signature itself is not checked here. In a 100-byte file
// the marker starts at 92, the signature at 28, and the first 28 bytes are the content. The length
// test comes first because the unsigned subtractions below would wrap on a shorter file.
ScriptSigning::SignedFile ScriptSigning::Split(std::span<const std::uint8_t> file) {
    if (file.size() < TRAILER_SIZE) return {file, std::nullopt};
    auto marker = file.subspan(file.size() - MARKER.size());
    if (!std::equal(marker.begin(), marker.end(), MARKER.begin())) return {file, std::nullopt};
    Signature signature;
    auto stored = file.subspan(file.size() - TRAILER_SIZE, SIGNATURE_SIZE);
    std::copy(stored.begin(), stored.end(), signature.begin());
    return {file.first(file.size() - TRAILER_SIZE), signature};
}

// Does not look for an existing trailer: signing a signed file adds a second one, and Split
// removes only the last.
std::expected<Bytes, std::string> ScriptSigning::Sign(std::span<const std::uint8_t> content,
                                                      const std::string& keyFile) {
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(keyFile.c_str(), "rb"));
    if (!file) return std::unexpected("cannot open the signing key " + keyFile);
    KeyPtr key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
        return std::unexpected(keyFile + " is not an Ed25519 private key in PEM form");
    }
    ContextPtr context(EVP_MD_CTX_new());
    Signature signature;
    std::size_t size = signature.size();
    // `size` goes in as the room in the buffer and comes back as the bytes written, hence the
    // comparison afterwards.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &size, content.data(), content.size()) != 1 ||
        size != signature.size()) {
        return std::unexpected("signing with " + keyFile + " failed");
    }
    Bytes signedFile(content.begin(), content.end());
    signedFile.insert(signedFile.end(), signature.begin(), signature.end());
    signedFile.insert(signedFile.end(), MARKER.begin(), MARKER.end());
    return signedFile;
}

// A missing list gives an empty result, which Verify takes as "check nothing". One bad entry
// therefore fails the whole call instead of being skipped, or a mistyped sole key would turn
// checking off.
std::expected<std::vector<ScriptSigning::PublicKey>, std::string> ScriptSigning::ConfiguredKeys() {
    std::vector<PublicKey> keys;
    const auto* list = BuildConfig::Get().Find({"scriptSigning", "publicKeys"});
    if (!list) return keys;
    if (!list->is_array()) return std::unexpected("scriptSigning.publicKeys is not a list");
    for (const auto& entry : *list) {
        // An entry that is not a string becomes empty text and fails the length test below.
        std::string hex = entry.is_string() ? entry.get<std::string>() : std::string();
        PublicKey key;
        bool valid = hex.size() == key.size() * 2;
        for (std::size_t i = 0; valid && i < key.size(); ++i) {
            int high = HexDigit(hex[2 * i]), low = HexDigit(hex[2 * i + 1]);
            valid = high >= 0 && low >= 0;
            // "a7" gives 10 << 4 | 7 = 167. After a bad digit the byte is meaningless, but the key
            // is then refused.
            key[i] = static_cast<std::uint8_t>(high << 4 | low);
        }
        if (!valid) return std::unexpected("scriptSigning.publicKeys holds an entry that is not 64 hex digits");
        keys.push_back(key);
    }
    return keys;
}

std::expected<std::span<const std::uint8_t>, std::string> ScriptSigning::Verify(std::span<const std::uint8_t> file,
                                                                                   std::span<const PublicKey> keys) {
    SignedFile split = Split(file);
    // Stands after Split so that a signed file loses its trailer even when nothing is checked, and
    // before the signature test so that unsigned files pass.
    if (keys.empty()) return split.content;
    if (!split.signature) return std::unexpected("the file is not signed");
    for (const PublicKey& key : keys) {
        if (VerifiesWith(key, split.content, *split.signature)) return split.content;
    }
    return std::unexpected("the signature matches no configured key");
}

}  // namespace moon
