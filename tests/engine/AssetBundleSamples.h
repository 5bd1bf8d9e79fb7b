#pragma once
// Shared by the asset bundle tests: a sample bundle holding every kind, a reader of the
// raw layout that follows the documented format on its own (so the tests check the
// file, not the reader against itself), field patching, and a frame-loop helper for
// the asynchronous calls.

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/AssetBundleBuilder.h"
#include "engine/Completion.h"
#include "engine/Engine.h"

namespace moon::test {

// Pixels that differ from texture to texture and from pixel to pixel.
inline Texture2D PatternTexture(int width, int height, std::uint8_t seed) {
    Texture2D texture{width, height, {}};
    texture.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < texture.pixels.size(); ++i) {
        texture.pixels[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 5));
    }
    return texture;
}

// Seeded bytes that LZ4 cannot shrink.
inline Bytes NoiseBytes(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<std::uint8_t>(state);
    }
    return bytes;
}

inline const std::string& SampleText() {
    static const std::string text = [] {
        std::string t;
        for (int i = 0; i < 40; ++i) t += "serverList=1001,1002,1003;channel=official;line " + std::to_string(i) + "\n";
        return t;
    }();
    return text;
}

inline SpriteData SampleSprite() { return {"ui/atlas", {2, 1, 4, 3}, {0.5f, 0.25f}, {1, 0, 1, 2}}; }

inline MaterialData SampleMaterial() {
    return {"UI/Default",
            {{"_Color", MaterialPropertyType::Color, {1, 0.5f, 0.25f, 1}, ""},
             {"_MainTex", MaterialPropertyType::Texture, {}, "ui/atlas"},
             {"_Cutoff", MaterialPropertyType::Float, {0.5f, 0, 0, 0}, ""},
             {"_Offset", MaterialPropertyType::Vector, {-1, 2, -3, 4}, ""}}};
}

inline ShaderData SampleShader() { return {"UI/Default", {"_Color", "_MainTex", "_Cutoff", "_Offset"}}; }

inline const std::string& SampleTemplate() {
    static const std::string json =
        R"({"name":"Dialog","active":true,"components":[{"type":"Image","sprite":"ui/button"}],)"
        R"("children":[{"name":"Title","components":[{"type":"Text","text":"Hello"}]}]})";
    return json;
}

inline std::vector<ManifestBundle> SampleManifestBundles() {
    return {{"ui.ab", {"common.ab"}}, {"common.ab", {}}, {"battle.ab", {"ui.ab", "fx.ab"}}, {"fx.ab", {"common.ab"}}};
}

// One asset of every kind, plus an empty text and incompressible bytes.
inline AssetBundleBuilder SampleBuilder(BundleCompression compression = BundleCompression::Fast) {
    AssetBundleBuilder builder({compression});
    auto add = [](AssetBundleBuilder::Added added) { EXPECT_TRUE(added) << added.error(); };
    add(builder.AddText("config/game.txt", SampleText()));
    add(builder.AddText("config/empty.txt", ""));
    add(builder.AddBytes("data/noise.bin", NoiseBytes(600, 7)));
    add(builder.AddTexture("ui/atlas", PatternTexture(8, 4, 3)));
    add(builder.AddSprite("ui/button", SampleSprite()));
    add(builder.AddFont("fonts/main.ttf", ToBytes(std::string("\0\1\0\0font-tables", 15))));
    add(builder.AddMaterial("materials/button", SampleMaterial()));
    add(builder.AddShader("shaders/ui-default", SampleShader()));
    add(builder.AddTemplate("templates/dialog.json", SampleTemplate()));
    add(builder.AddManifest("AssetBundleManifest", SampleManifestBundles()));
    return builder;
}

inline Bytes SampleBundle(BundleCompression compression = BundleCompression::Fast) {
    auto bytes = SampleBuilder(compression).Write();
    EXPECT_TRUE(bytes) << bytes.error();
    return bytes ? *bytes : Bytes{};
}

template <class T>
T Load(const Bytes& bytes, std::size_t at) {
    T value{};
    if (at + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

template <class T>
void Store(Bytes& bytes, std::size_t at, T value) {
    if (at + sizeof(T) <= bytes.size()) std::memcpy(bytes.data() + at, &value, sizeof(T));
}

// The documented layout, read without the engine's reader.
struct RawEntry {
    std::size_t record;  // where its 40 bytes start
    std::string name;
    std::uint16_t kind;
    std::uint16_t flags;
    std::uint64_t offset, storedSize, fullSize;
};

inline constexpr std::size_t RAW_HEADER = 32;
inline constexpr std::size_t RAW_ENTRY = 40;

inline std::vector<RawEntry> RawEntries(const Bytes& bytes) {
    std::vector<RawEntry> entries;
    auto count = Load<std::uint32_t>(bytes, 16);
    auto namesStart = RAW_HEADER + std::size_t{count} * RAW_ENTRY;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t at = RAW_HEADER + i * RAW_ENTRY;
        auto nameOffset = Load<std::uint32_t>(bytes, at);
        auto nameLength = Load<std::uint32_t>(bytes, at + 4);
        entries.push_back(
            {at, std::string(reinterpret_cast<const char*>(bytes.data()) + namesStart + nameOffset, nameLength),
             Load<std::uint16_t>(bytes, at + 8), Load<std::uint16_t>(bytes, at + 10),
             Load<std::uint64_t>(bytes, at + 16), Load<std::uint64_t>(bytes, at + 24),
             Load<std::uint64_t>(bytes, at + 32)});
    }
    return entries;
}

inline RawEntry RawEntryNamed(const Bytes& bytes, std::string_view name) {
    for (auto& entry : RawEntries(bytes)) {
        if (entry.name == name) return entry;
    }
    ADD_FAILURE() << "no entry " << name;
    return {};
}

// Where the name table starts.
inline std::size_t RawNamesStart(const Bytes& bytes) { return RAW_HEADER + Load<std::uint32_t>(bytes, 16) * RAW_ENTRY; }

// Steps the frame loop until the completion is done, with a bound so a lost completion
// fails the test instead of hanging it.
template <class T>
bool StepUntilComplete(Engine& engine, const Completion<T>& completion,
                       std::chrono::seconds bound = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (!completion.done() && std::chrono::steady_clock::now() < deadline) {
        engine.Step(0.001);
        if (!completion.done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return completion.done();
}

}  // namespace moon::test
