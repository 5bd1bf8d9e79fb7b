// A bundle is outside input, so the reader must survive any bytes: this feeds it a
// hundred thousand mutations of a few valid bundles (bit flips, byte changes, cuts,
// insertions, and overwrites of the header's and the TOC's fields with the values that
// break readers: zero, one, all ones, the file size and its neighbours, another entry's
// value), opens each from memory and takes every asset. Under ASan and UBSan a crash or
// an overrun fails the run; the test itself checks that what does open hands out
// consistent assets, none larger than an LZ4 block of the whole input could make.
// Seeded, so a failure repeats.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AssetBundleSamples.h"
#include "engine/AssetBundle.h"
#include "engine/AssetBundleManifest.h"
#include "engine/Console.h"

namespace moon {
namespace {

constexpr int ITERATIONS = 100000;
constexpr std::uint64_t SEED = 0x6d6f6f6e62756e64;  // "moonbund"

struct Seed {
    Bytes bytes;
    std::vector<std::string> names;
};

std::vector<Seed> Seeds() {
    std::vector<Bytes> bundles{test::SampleBundle(BundleCompression::Fast),
                               test::SampleBundle(BundleCompression::None)};
    {
        AssetBundleBuilder builder({BundleCompression::High});
        builder.SetScene(true);
        EXPECT_TRUE(builder.AddText("scene/main.txt", test::SampleText()));
        EXPECT_TRUE(builder.AddTexture("scene/sky", test::PatternTexture(6, 6, 9)));
        EXPECT_TRUE(builder.AddSprite("scene/sun", {"scene/sky", {0, 0, 3, 3}, {0.5f, 0.5f}, {1, 1, 1, 1}}));
        EXPECT_TRUE(builder.AddSprite("scene/moon", {"scene/sky", {3, 3, 3, 3}, {0, 0}, {}}));
        EXPECT_TRUE(builder.AddTemplate("scene/root.json", test::SampleTemplate()));
        bundles.push_back(*builder.Write());
    }
    {
        AssetBundleBuilder builder({BundleCompression::None});
        EXPECT_TRUE(builder.AddManifest("m", test::SampleManifestBundles()));
        EXPECT_TRUE(builder.AddMaterial("mat", test::SampleMaterial()));
        EXPECT_TRUE(builder.AddShader("sh", test::SampleShader()));
        bundles.push_back(*builder.Write());
    }
    std::vector<Seed> seeds;
    for (auto& bytes : bundles) {
        Seed seed{bytes, {}};
        for (auto& entry : test::RawEntries(bytes)) seed.names.push_back(entry.name);
        seeds.push_back(std::move(seed));
    }
    return seeds;
}

class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : m_random(seed) {}

    std::uint64_t Below(std::uint64_t bound) { return bound == 0 ? 0 : m_random() % bound; }

    void Mutate(Bytes& bytes, const Seed& seed) {
        switch (Below(7)) {
            case 0:  // a bit flip
                if (!bytes.empty()) bytes[Below(bytes.size())] ^= static_cast<std::uint8_t>(1u << Below(8));
                break;
            case 1:  // a byte changed
                if (!bytes.empty()) bytes[Below(bytes.size())] = static_cast<std::uint8_t>(m_random());
                break;
            case 2:  // cut
                bytes.resize(Below(bytes.size() + 1));
                break;
            case 3: {  // bytes inserted
                auto at = static_cast<std::ptrdiff_t>(Below(bytes.size() + 1));
                std::size_t count = 1 + Below(16);
                Bytes inserted(count);
                for (auto& b : inserted) b = static_cast<std::uint8_t>(m_random());
                bytes.insert(bytes.begin() + at, inserted.begin(), inserted.end());
                break;
            }
            case 4:  // a byte changed inside one asset's data, where the payload decoders look
            {
                auto entries = test::RawEntries(seed.bytes);
                if (entries.empty()) break;
                const auto& entry = entries[Below(entries.size())];
                if (entry.storedSize == 0) break;
                std::size_t at = entry.offset + Below(entry.storedSize);
                if (at < bytes.size()) bytes[at] = static_cast<std::uint8_t>(m_random());
                break;
            }
            default: OverwriteField(bytes, seed); break;
        }
    }

private:
    struct FieldSpot {
        std::size_t at;
        int width;
    };

    void OverwriteField(Bytes& bytes, const Seed& seed) {
        static constexpr FieldSpot HEADER_FIELDS[] = {{8, 4}, {12, 4}, {16, 4}, {20, 4}, {24, 8}};
        static constexpr FieldSpot ENTRY_FIELDS[] = {{0, 4},  {4, 4},  {8, 2},  {10, 2},
                                                     {12, 4}, {16, 8}, {24, 8}, {32, 8}};
        const std::size_t count = seed.names.size();
        FieldSpot spot;
        std::size_t entry = 0;
        if (count == 0 || Below(5) == 0) {
            spot = HEADER_FIELDS[Below(std::size(HEADER_FIELDS))];
        } else {
            entry = Below(count);
            spot = ENTRY_FIELDS[Below(std::size(ENTRY_FIELDS))];
            spot.at += test::RAW_HEADER + entry * test::RAW_ENTRY;
        }
        if (spot.at + spot.width > bytes.size()) return;
        std::uint64_t current = 0;
        std::memcpy(&current, bytes.data() + spot.at, spot.width);
        std::uint64_t value = 0;
        switch (Below(10)) {
            case 0: value = 0; break;
            case 1: value = 1; break;
            case 2: value = ~std::uint64_t{0}; break;
            case 3: value = bytes.size(); break;
            case 4: value = bytes.size() + 1; break;
            case 5: value = bytes.size() - 1; break;
            case 6: value = current + 1 + Below(32); break;
            case 7: value = current - 1 - Below(32); break;
            case 8: {  // the same field of another entry: duplicates and overlaps
                std::size_t other = Below(count);
                std::size_t otherAt = spot.at - entry * test::RAW_ENTRY + other * test::RAW_ENTRY;
                if (otherAt + spot.width <= bytes.size()) std::memcpy(&value, bytes.data() + otherAt, spot.width);
                break;
            }
            default: value = m_random() >> Below(64); break;
        }
        std::memcpy(bytes.data() + spot.at, &value, spot.width);
    }

    std::mt19937_64 m_random;
};

// Reads every byte an asset hands out, so ASan sees any that is not backed, and checks
// the promises the asset types make.
std::uint64_t Touch(const Asset& asset, std::size_t inputSize, int& broken) {
    std::uint64_t sum = 0;
    auto add = [&](const auto& bytes) {
        if (bytes.size() > inputSize * 255) ++broken;
        for (auto b : bytes) sum += static_cast<std::uint8_t>(b);
    };
    if (auto* text = dynamic_cast<const TextAsset*>(&asset)) add(text->bytes());
    if (auto* font = dynamic_cast<const FontAsset*>(&asset)) add(font->bytes());
    if (auto* dialog = dynamic_cast<const TemplateAsset*>(&asset)) add(dialog->json());
    if (auto* texture = dynamic_cast<const TextureAsset*>(&asset)) {
        const auto& t = texture->texture();
        if (t.pixels.size() != static_cast<std::size_t>(t.width) * t.height * 4) ++broken;
        add(t.pixels);
    }
    if (auto* sprite = dynamic_cast<const SpriteAsset*>(&asset)) {
        if (!sprite->texture() || sprite->rect().xMax() > static_cast<float>(sprite->texture()->width())) ++broken;
        sum += sprite->texture() ? sprite->texture()->texture().pixels.size() : 0;
    }
    if (auto* material = dynamic_cast<const MaterialAsset*>(&asset)) {
        add(material->shaderName());
        for (const auto& property : material->properties()) add(property.name + property.texture);
    }
    if (auto* shader = dynamic_cast<const ShaderAsset*>(&asset)) {
        for (const auto& name : shader->propertyNames()) add(name);
    }
    if (auto* manifest = dynamic_cast<const AssetBundleManifest*>(&asset)) {
        for (const auto& bundle : manifest->GetAllAssetBundles()) {
            for (const auto& dependency : manifest->GetAllDependencies(bundle)) add(dependency);
        }
    }
    return sum;
}

TEST(AssetBundleFuzzTest, AHundredThousandMutatedBundlesNeverCrashTheReader) {
    const auto seeds = Seeds();
    Mutator mutator(SEED);
    int opened = 0, refused = 0, assetsTaken = 0, broken = 0, takesRefused = 0;
    ScopedConsoleSubscription countRefusals([&](const ConsoleLine& line) {
        if (line.kind == ConsoleKind::Error) ++takesRefused;
    });
    std::uint64_t checksum = 0;
    for (int i = 0; i < ITERATIONS; ++i) {
        const Seed& seed = seeds[mutator.Below(seeds.size())];
        Bytes bytes = seed.bytes;
        for (auto n = 1 + mutator.Below(3); n > 0; --n) mutator.Mutate(bytes, seed);
        const std::size_t inputSize = bytes.size();
        auto bundle = AssetBundle::LoadFromMemory(std::move(bytes));
        if (!bundle) {
            ++refused;
            if (bundle.error().empty()) ++broken;
            continue;
        }
        ++opened;
        for (const auto& asset : (*bundle)->LoadAllAssets()) {
            ++assetsTaken;
            checksum += Touch(*asset, inputSize, broken);
        }
        // A name the seed had, which the mutation may have changed or removed.
        if (auto asset = (*bundle)->LoadAsset(seed.names[mutator.Below(seed.names.size())])) {
            checksum += Touch(*asset, inputSize, broken);
        }
        (*bundle)->Unload(i % 2 == 0);
    }
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(opened + refused, ITERATIONS);
    // The mix must reach both sides: enough bundles open to exercise the takes, enough are
    // refused to exercise the checks.
    EXPECT_GT(opened, ITERATIONS / 10);
    EXPECT_GT(refused, ITERATIONS / 10);
    EXPECT_GT(assetsTaken, opened);
    EXPECT_GT(takesRefused, ITERATIONS / 100) << "the payload checks must be reached too";
    RecordProperty("opened", opened);
    RecordProperty("refused", refused);
    RecordProperty("assetsTaken", assetsTaken);
    RecordProperty("takesRefused", takesRefused);
    RecordProperty("checksum", std::to_string(checksum));
}

}  // namespace
}  // namespace moon
