// Signed script bundles: what a studio's key signs, a client with that key (or one of
// several) takes, and anything else is refused once a key is configured.

#include <cstdio>
#include <memory>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "common/BuildConfig.h"
#include "common/ScriptSigning.h"
#include "support/TempDir.h"

namespace moon {
namespace {

// A fresh Ed25519 key pair: the private key as a PEM file, the public key raw.
struct KeyPair {
    std::string privateKeyFile;
    ScriptSigning::PublicKey publicKey{};
};

// Writes the private key to a PEM file for Sign and keeps the raw public key for Verify. The
// checks are EXPECT because ASSERT cannot be used in a function that returns a value.
KeyPair MakeKeyPair(const test::TempDir& dir, const std::string& name) {
    KeyPair pair{(dir.path() / (name + ".pem")).string()};
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    // Carries the buffer's capacity into the call and the number of bytes written out of it.
    std::size_t size = pair.publicKey.size();
    EXPECT_EQ(EVP_PKEY_get_raw_public_key(key, pair.publicKey.data(), &size), 1);
    std::FILE* file = std::fopen(pair.privateKeyFile.c_str(), "wb");
    // No cipher and no passphrase are given, so the key is stored unencrypted and can be loaded
    // without a prompt.
    EXPECT_EQ(PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr), 1);
    std::fclose(file);
    // The key object belongs to this function and is released once both halves have been copied
    // out.
    EVP_PKEY_free(key);
    return pair;
}

TEST(ScriptSigningTest, OnlyAConfiguredKeysSignatureIsTaken) {
    test::TempDir dir;
    KeyPair studio = MakeKeyPair(dir, "studio"), rotated = MakeKeyPair(dir, "rotated"), other = MakeKeyPair(dir, "other");
    const Bytes bundle = ToBytes("scrambled script bundle bytes");
    auto signedByStudio = ScriptSigning::Sign(bundle, studio.privateKeyFile);
    auto signedByOther = ScriptSigning::Sign(bundle, other.privateKeyFile);
    ASSERT_TRUE(signedByStudio) << signedByStudio.error();
    ASSERT_TRUE(signedByOther) << signedByOther.error();
    Bytes tampered = *signedByStudio;
    // Flips one bit in the content and leaves the trailer whole, so the file still counts as
    // signed and must fail on the signature itself.
    tampered[3] ^= 1;

    // The signing key stands second, so Verify has to go on after the first key does not match.
    const std::vector<ScriptSigning::PublicKey> keys = {rotated.publicKey, studio.publicKey};
    struct Case {
        const char* name;
        const Bytes* file;
        std::vector<ScriptSigning::PublicKey> keys;
        const char* refusal;  // nullptr: the content is taken
    } cases[] = {
        {"signed by a configured key", &*signedByStudio, keys, nullptr},
        {"signed by another key", &*signedByOther, keys, "the signature matches no configured key"},
        {"unsigned", &bundle, keys, "the file is not signed"},
        {"changed after signing", &tampered, keys, "the signature matches no configured key"},
        {"no key configured, unsigned", &bundle, {}, nullptr},
        {"no key configured, signed", &*signedByOther, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With keys configured, an unsigned file is refused. With none, either file is taken, and
        // a trailer that is present is still removed, so both give the bare bundle.
        auto verified = ScriptSigning::Verify(*c.file, c.keys);
        if (c.refusal) {
            ASSERT_FALSE(verified);
            EXPECT_EQ(verified.error(), c.refusal);
        } else {
            ASSERT_TRUE(verified) << verified.error();
            EXPECT_EQ(Bytes(verified->begin(), verified->end()), bundle) << "the trailer is taken off";
        }
    }
}

// Both a file that holds no key and a file that does not exist come back as an error value, not as
// a crash or an empty signature.
TEST(ScriptSigningTest, AKeyFileThatIsNotAnEd25519KeyIsRefused) {
    test::TempDir dir;
    dir.Write("bad.pem", "not a key");
    auto signedFile = ScriptSigning::Sign(ToBytes("x"), (dir.path() / "bad.pem").string());
    ASSERT_FALSE(signedFile);
    EXPECT_NE(signedFile.error().find("not an Ed25519 private key"), std::string::npos);
    EXPECT_FALSE(ScriptSigning::Sign(ToBytes("x"), (dir.path() / "missing.pem").string()));
}

TEST(ScriptSigningTest, TheBuildConfigurationListsTheKeys) {
    test::TempDir package;
    // A public key is 32 bytes written as 64 hex digits in either case. "0011" is only two bytes,
    // and a plain string in place of the list is refused as well. An absent section means no keys,
    // which is not an error.
    struct Case {
        const char* config;
        int keys;  // -1: refused
    } cases[] = {
        {R"({})", 0},
        {R"({"scriptSigning": {"publicKeys": ["00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF"]}})", 1},
        {R"({"scriptSigning": {"publicKeys": ["0011"]}})", -1},
        {R"({"scriptSigning": {"publicKeys": "00"}})", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        package.Write("build-config.json", c.config);
        // Only the folder of this path matters here; no package.zip is created. Loading succeeds
        // even for the bad lists, since the keys are not checked until ConfiguredKeys reads them.
        ASSERT_TRUE(BuildConfig::LoadOverrideBeside(package.path() / "package.zip"));
        auto keys = ScriptSigning::ConfiguredKeys();
        if (c.keys < 0) {
            EXPECT_FALSE(keys);
        } else {
            ASSERT_TRUE(keys) << keys.error();
            EXPECT_EQ(static_cast<int>(keys->size()), c.keys);
        }
        // The override is process-wide, so it is dropped before the next case and the tests that
        // follow.
        BuildConfig::Reset();
    }
}

}  // namespace
}  // namespace moon
