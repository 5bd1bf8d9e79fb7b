// Bundles are outside input: every way a file can lie is refused with its reason, at
// open when the header or the TOC lies, at the take when a payload does not decode.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AssetBundleSamples.h"
#include "engine/AssetBundle.h"
#include "engine/Console.h"

namespace moon {
namespace {

using test::Load;
using test::RawEntryNamed;
using test::Store;

// The sample's entries in TOC order; the cases refer to them by index.
constexpr std::size_t EMPTY_TXT = 1, GAME_TXT = 2, NOISE_BIN = 3;

// Byte position of a field in a TOC record: a 32-byte header, then 40 bytes per entry. Field(2,
// 24) is 32 + 80 + 24 = 136. The offsets used below are 0 name position, 4 name length, 8 kind, 10
// flags, 12 reserved, 16 data position, 24 stored size and 32 full size.
std::size_t Field(std::size_t entry, std::size_t offset) { return 32 + entry * 40 + offset; }
// The stored name position counts from the start of the name table, so the table's own start is
// added. It reads the record as it stands, so call it before changing that field.
std::size_t NameAt(const Bytes& b, std::size_t entry) {
    return test::RawNamesStart(b) + Load<std::uint32_t>(b, Field(entry, 0));
}
// Position from the start of the file, found by name rather than index, so it needs the names and
// the TOC still intact.
std::size_t PayloadOf(const Bytes& b, std::string_view name) { return RawEntryNamed(b, name).offset; }

using Mutation = std::function<void(Bytes&)>;

// One way to spoil a valid sample: mutate edits the bytes in place, error is a part of the message
// that must come back, and what labels a failure.
struct OpenCase {
    const char* what;
    BundleCompression compression;
    Mutation mutate;
    const char* error;
};

TEST(AssetBundleMalformedTest, AHeaderOrTocThatLiesIsRefusedAtOpenWithItsReason) {
    constexpr auto RAW = BundleCompression::None;
    constexpr auto LZ4 = BundleCompression::Fast;
    // A mutation breaks one rule and keeps the others where it can, so that the expected check is
    // the one that answers. "data past the end" rounds to a multiple of 16, for example: with 1000
    // bytes it stores 1032 / 16 * 16 = 1024, past the end but still aligned. The header fields
    // written here are 8 version, 12 flags, 16 entry count, 20 name table size and 24 file size.
    const OpenCase cases[] = {
        {"empty", RAW, [](Bytes& b) { b.clear(); }, "shorter than a bundle header"},
        {"a header cut short", RAW, [](Bytes& b) { b.resize(31); }, "shorter than a bundle header"},
        {"one byte short", RAW, [](Bytes& b) { b.pop_back(); }, "(truncated)"},
        {"one byte more", RAW, [](Bytes& b) { b.push_back(0); }, "(trailing bytes)"},
        {"truncated, size field fixed", RAW,
         [](Bytes& b) {
             b.resize(b.size() - 1);
             // With the header's file size corrected, the cut no longer shows as a truncated file;
             // the entry whose data now runs past the end has to be caught instead.
             Store<std::uint64_t>(b, 24, b.size());
         },
         "lies outside the data"},
        {"wrong magic", RAW, [](Bytes& b) { b[0] = 'X'; }, "wrong magic"},
        {"newer version", RAW, [](Bytes& b) { Store<std::uint32_t>(b, 8, 2); },
         "format version 2; this build reads version 1"},
        {"unknown bundle flag", RAW, [](Bytes& b) { Store<std::uint32_t>(b, 12, 4); }, "unknown bundle flags 0x4"},
        {"billions of entries", RAW, [](Bytes& b) { Store<std::uint32_t>(b, 16, 0xffffffffu); },
         "more than the file can hold"},
        {"one entry more than fits", RAW,
         [](Bytes& b) { Store<std::uint32_t>(b, 16, static_cast<std::uint32_t>((b.size() - 32) / 40 + 1)); },
         "more than the file can hold"},
        {"name table past the end", RAW,
         [](Bytes& b) { Store<std::uint32_t>(b, 20, static_cast<std::uint32_t>(b.size())); }, "name table"},
        {"name outside the table", RAW,
         [](Bytes& b) { Store<std::uint32_t>(b, Field(0, 0), Load<std::uint32_t>(b, 20)); },
         "name lies outside the name table"},
        {"empty name", RAW, [](Bytes& b) { Store<std::uint32_t>(b, Field(0, 4), 0); },
         "name lies outside the name table"},
        {"gigantic name", RAW, [](Bytes& b) { Store<std::uint32_t>(b, Field(0, 4), 0x7fffffffu); },
         "name lies outside"},
        {"name climbs out", RAW,
         [](Bytes& b) {
             std::size_t at = NameAt(b, GAME_TXT);  // "config/game.txt" -> "../fig/game.txt"
             // Three characters replace three, so the stored name length still fits and only the
             // path rule is broken.
             b[at] = '.', b[at + 1] = '.', b[at + 2] = '/';
         },
         "not a relative path that stays inside"},
        {"absolute name", RAW, [](Bytes& b) { b[NameAt(b, EMPTY_TXT)] = '/'; },
         "not a relative path that stays inside"},
        {"backslash", RAW, [](Bytes& b) { b[NameAt(b, GAME_TXT) + 6] = '\\'; },
         "not a relative path that stays inside"},
        {"NUL in a name", RAW, [](Bytes& b) { b[NameAt(b, GAME_TXT) + 2] = 0; },
         "not a relative path that stays inside"},
        {"names out of order", RAW,
         [](Bytes& b) {
             // Swaps only the name position and length of the two records. The name table and the
             // data stay where they are, so the order of the names is all that changes.
             for (std::size_t field : {0, 4}) {
                 auto a = Load<std::uint32_t>(b, Field(EMPTY_TXT, field));
                 Store<std::uint32_t>(b, Field(EMPTY_TXT, field), Load<std::uint32_t>(b, Field(GAME_TXT, field)));
                 Store<std::uint32_t>(b, Field(GAME_TXT, field), a);
             }
         },
         "names are not sorted or appear twice"},
        {"a name twice", RAW,
         [](Bytes& b) {
             // Both records now point at the same bytes of the name table, which repeats a name
             // without editing the table.
             for (std::size_t field : {0, 4}) {
                 Store<std::uint32_t>(b, Field(GAME_TXT, field), Load<std::uint32_t>(b, Field(EMPTY_TXT, field)));
             }
         },
         "names are not sorted or appear twice"},
        {"unknown kind", RAW, [](Bytes& b) { Store<std::uint16_t>(b, Field(NOISE_BIN, 8), 99); }, "unknown kind 99"},
        {"kind zero", RAW, [](Bytes& b) { Store<std::uint16_t>(b, Field(NOISE_BIN, 8), 0); }, "unknown kind 0"},
        {"unknown entry flag", RAW, [](Bytes& b) { Store<std::uint16_t>(b, Field(NOISE_BIN, 10), 2); },
         "unknown flags 0x2"},
        {"reserved field set", RAW, [](Bytes& b) { Store<std::uint32_t>(b, Field(NOISE_BIN, 12), 1); },
         "reserved field"},
        {"misaligned data", RAW,
         [](Bytes& b) {
             // Moves the start by one byte and leaves the size alone. Data positions must be
             // multiples of 16, so this is refused whatever the size.
             Store<std::uint64_t>(b, Field(NOISE_BIN, 16), Load<std::uint64_t>(b, Field(NOISE_BIN, 16)) + 1);
         },
         "lies outside the data"},
        {"data inside the TOC", RAW, [](Bytes& b) { Store<std::uint64_t>(b, Field(NOISE_BIN, 16), 32); },
         "lies outside the data"},
        {"data past the end", RAW,
         [](Bytes& b) { Store<std::uint64_t>(b, Field(NOISE_BIN, 16), (b.size() + 32) / 16 * 16); },
         "lies outside the data"},
        {"size past the end", RAW,
         [](Bytes& b) {
             // ~15 is 2^64 - 16, so adding it to a data position wraps round to 16 below that
             // position, which can look like a valid end. A range check has to compare without
             // that sum. Both sizes get the same value because a raw entry's two sizes must agree,
             // and a mismatch would be a different error.
             Store<std::uint64_t>(b, Field(NOISE_BIN, 24), ~std::uint64_t{15});
             Store<std::uint64_t>(b, Field(NOISE_BIN, 32), ~std::uint64_t{15});
         },
         "lies outside the data"},
        {"overlapping data", RAW,
         [](Bytes& b) { Store<std::uint64_t>(b, Field(NOISE_BIN, 16), Load<std::uint64_t>(b, Field(GAME_TXT, 16))); },
         "overlap"},
        {"raw entry that grows", RAW,
         [](Bytes& b) {
             // Raw data is stored as it is, so its full size must equal its stored size; raising
             // only the full size by one breaks just that.
             Store<std::uint64_t>(b, Field(NOISE_BIN, 32), Load<std::uint64_t>(b, Field(NOISE_BIN, 24)) + 1);
         },
         "full size differs from its stored size"},
        {"gigabytes", LZ4, [](Bytes& b) { Store<std::uint64_t>(b, Field(GAME_TXT, 32), 2ull << 30); }, "over the cap"},
        {"more than LZ4 can produce", LZ4,
         [](Bytes& b) {
             // LZ4 cannot expand a block more than about 255 times, so a larger claim is refused
             // before anything is decoded. For 100 stored bytes the limit is 25500 and this writes
             // 25501.
             Store<std::uint64_t>(b, Field(GAME_TXT, 32), Load<std::uint64_t>(b, Field(GAME_TXT, 24)) * 255 + 1);
         },
         "cannot hold"},
        {"a block larger than its payload", LZ4,
         [](Bytes& b) {
             // The other end of the range: a compressed entry may not claim fewer bytes than its
             // block takes up, so one less than the stored size is refused.
             Store<std::uint64_t>(b, Field(GAME_TXT, 32), Load<std::uint64_t>(b, Field(GAME_TXT, 24)) - 1);
         },
         "cannot hold"},
        {"an empty block", LZ4, [](Bytes& b) { Store<std::uint64_t>(b, Field(GAME_TXT, 24), 0); }, "cannot hold"},
        {"a block of nothing", LZ4, [](Bytes& b) { Store<std::uint64_t>(b, Field(GAME_TXT, 32), 0); }, "cannot hold"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh sample, so no mutation carries over into the next.
        Bytes bytes = test::SampleBundle(c.compression);
        // Makes sure the sample really is stored the way the case assumes, with entry flag 1 for
        // LZ4 and 0 for raw. Otherwise a size mutation could be refused by a different rule.
        ASSERT_EQ(RawEntryNamed(bytes, "config/game.txt").flags, c.compression == LZ4 ? 1 : 0);
        c.mutate(bytes);
        auto bundle = AssetBundle::LoadFromMemory(std::move(bytes));
        ASSERT_FALSE(bundle) << c.what;
        EXPECT_NE(bundle.error().find(c.error), std::string::npos) << c.what << ": " << bundle.error();
        // rfind with position 0 can match only at the very start, so this checks that the message
        // begins with where the bundle came from.
        EXPECT_EQ(bundle.error().rfind("asset bundle in memory: ", 0), 0u) << c.what << ": " << bundle.error();
    }
}

// Like OpenCase, but the damage sits where opening does not look, so the bundle must open and only
// taking the named asset fails.
struct TakeCase {
    const char* what;
    BundleCompression compression;
    Mutation mutate;
    const char* asset;
    const char* error;
};

TEST(AssetBundleMalformedTest, APayloadThatDoesNotDecodeGivesNothingWithAnErrorLine) {
    constexpr auto RAW = BundleCompression::None;
    constexpr auto LZ4 = BundleCompression::Fast;
    auto setFloat = [](Bytes& b, std::size_t at, float value) { Store<float>(b, at, value); };
    // A sprite payload is a 4-byte name length, the 8 bytes of "ui/atlas", then ten floats. So 4 +
    // 7 is the name's last letter, 4 + 8 + 8 the third float (the width) and 4 + 8 + 16 the fifth
    // (the pivot). A length of 7 leaves one byte more than ten floats need. A material begins the
    // same way with a 10-byte shader name, which puts its property count at 14.
    const TakeCase cases[] = {
        {"LZ4 block one byte short of its claim", LZ4,
         [](Bytes& b) {
             // One byte more is still within what LZ4 could expand to, so the bundle opens and the
             // mismatch shows only when the block is decoded.
             Store<std::uint64_t>(b, Field(GAME_TXT, 32), Load<std::uint64_t>(b, Field(GAME_TXT, 32)) + 1);
         },
         "config/game.txt", "its LZ4 block does not decode to"},
        {"LZ4 block longer than its claim", LZ4,
         [](Bytes& b) {
             // The lowered claim must still be no smaller than the stored size, or opening would
             // refuse it; the sample text compresses well enough for that.
             Store<std::uint64_t>(b, Field(GAME_TXT, 32), Load<std::uint64_t>(b, Field(GAME_TXT, 32)) - 1);
         },
         "config/game.txt", "its LZ4 block does not decode to"},
        {"LZ4 garbage", LZ4,
         [](Bytes& b) {
             auto entry = RawEntryNamed(b, "config/game.txt");
             // Overwrites exactly the stored bytes, so the TOC and the neighbouring payloads stay
             // valid.
             std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(entry.offset), entry.storedSize, 0xff);
         },
         "config/game.txt", "its LZ4 block does not decode to"},
        {"texture pixel count", RAW,
         [](Bytes& b) {
             auto entry = RawEntryNamed(b, "ui/atlas");
             // A texture's width and height are the last eight bytes of its payload, after the
             // pixels. Changing the width to 9 leaves a pixel count that no longer matches.
             Store<std::uint32_t>(b, entry.offset + entry.fullSize - 8, 9);
         },
         "ui/atlas", "not width * height * 4"},
        {"texture without height", RAW,
         [](Bytes& b) {
             auto entry = RawEntryNamed(b, "ui/atlas");
             Store<std::uint32_t>(b, entry.offset + entry.fullSize - 4, 0);
         },
         "ui/atlas", "each side 1..8192"},
        {"texture shorter than its size fields", RAW,
         [](Bytes& b) {
             auto entry = RawEntryNamed(b, "ui/atlas");
             // Four bytes cannot hold the two 4-byte size fields at the end. Stored and full size
             // are lowered together, since a raw entry whose sizes differ would already be refused
             // at open.
             Store<std::uint64_t>(b, entry.record + 24, 4);
             Store<std::uint64_t>(b, entry.record + 32, 4);
         },
         "ui/atlas", "shorter than its size fields"},
        {"a font read as a texture", RAW,
         [](Bytes& b) { Store<std::uint16_t>(b, RawEntryNamed(b, "fonts/main.ttf").record + 8, 3); }, "fonts/main.ttf",
         "texture of"},
        {"sprite naming a missing texture", RAW,
         [](Bytes& b) { b[PayloadOf(b, "ui/button") + 4 + 7] = 'z'; },  // "ui/atlas" -> "ui/atlaz"
         "ui/button", "its texture \"ui/atlaz\" is not a texture of this bundle"},
        {"sprite naming something else", RAW,
         [](Bytes& b) { Store<std::uint16_t>(b, RawEntryNamed(b, "ui/atlas").record + 8, 2); }, "ui/button",
         "is not a texture of this bundle"},
        {"sprite outside its texture", RAW, [&](Bytes& b) { setFloat(b, PayloadOf(b, "ui/button") + 4 + 8 + 8, 100); },
         "ui/button", "outside its texture"},
        {"sprite pivot not a number", RAW,
         [&](Bytes& b) { setFloat(b, PayloadOf(b, "ui/button") + 4 + 8 + 16, std::nanf("")); }, "ui/button",
         "not finite"},
        {"sprite with a byte too many", RAW, [](Bytes& b) { Store<std::uint32_t>(b, PayloadOf(b, "ui/button"), 7); },
         "ui/button", "not a texture name and 10 floats"},
        {"material property of no type", RAW,
         [](Bytes& b) { b[PayloadOf(b, "materials/button") + 4 + 10 + 4 + 4 + 6] = 9; }, "materials/button",
         "type 9 is unknown"},
        {"material claiming billions of properties", RAW,
         [](Bytes& b) { Store<std::uint32_t>(b, PayloadOf(b, "materials/button") + 14, 0xffffffffu); },
         "materials/button", "does not hold a shader name and its properties"},
        {"material shader name past the payload", RAW,
         [](Bytes& b) { Store<std::uint32_t>(b, PayloadOf(b, "materials/button"), 1000); }, "materials/button",
         "does not hold a shader name and its properties"},
        {"shader cut short", RAW,
         [](Bytes& b) {
             auto entry = RawEntryNamed(b, "shaders/ui-default");
             // Drops the last byte by shrinking both sizes; the data itself is untouched, and the
             // smaller range still lies inside the file, so opening succeeds.
             Store<std::uint64_t>(b, entry.record + 24, entry.fullSize - 1);
             Store<std::uint64_t>(b, entry.record + 32, entry.fullSize - 1);
         },
         "shaders/ui-default", "does not hold a name and its property names"},
        {"template that is not JSON", RAW, [](Bytes& b) { b[PayloadOf(b, "templates/dialog.json")] = 'x'; },
         "templates/dialog.json", "not JSON"},
        {"manifest index out of range", RAW,
         [](Bytes& b) { Store<std::uint32_t>(b, PayloadOf(b, "AssetBundleManifest") + 4 + 13 + 4 + 4, 99); },
         "AssetBundleManifest", "out of range"},
        {"manifest bundle depending on itself", RAW,
         [](Bytes& b) { Store<std::uint32_t>(b, PayloadOf(b, "AssetBundleManifest") + 4 + 13 + 4, 0); },
         "AssetBundleManifest", "depends on itself"},
        {"manifest claiming billions of bundles", RAW,
         [](Bytes& b) { Store<std::uint32_t>(b, PayloadOf(b, "AssetBundleManifest"), 0x40000000u); },
         "AssetBundleManifest", "does not hold its bundles"},
    };
    for (const auto& c : cases) {
        Bytes bytes = test::SampleBundle(c.compression);
        c.mutate(bytes);
        auto bundle = AssetBundle::LoadFromMemory(std::move(bytes));
        // The bundle must open here: a refusal would mean that the case tests the header or TOC
        // checks instead of the payload decoder.
        ASSERT_TRUE(bundle) << c.what << ": " << bundle.error();
        std::vector<std::string> errors;
        // Subscribed after opening and anew for each case, so errors holds only lines printed from
        // the take onwards. It is declared after the vector it fills and is therefore destroyed
        // before it.
        ScopedConsoleSubscription capture([&](const ConsoleLine& line) {
            if (line.kind == ConsoleKind::Error) errors.push_back(line.text);
        });
        EXPECT_FALSE((*bundle)->LoadAsset(c.asset)) << c.what;
        ASSERT_FALSE(errors.empty()) << c.what;
        // Copied from the last line printed, if a take reports more than one. It is read before
        // LoadAllAssets below, which can add further errors to the vector.
        const std::string& line = errors.back();
        EXPECT_NE(line.find(std::string("\"") + c.asset + "\""), std::string::npos) << c.what << ": " << line;
        EXPECT_NE(line.find(c.error), std::string::npos) << c.what << ": " << line;
        // The rest of the bundle is still there to take.
        EXPECT_GE((*bundle)->LoadAllAssets().size(), 7u) << c.what;
    }
}

}  // namespace
}  // namespace moon
