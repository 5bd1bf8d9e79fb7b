// The packer's templates: every ".template.json" is checked against the engine's
// component registry, its asset references against the bundles of the manifest, and
// each bundle a reference reaches becomes a dependency of the template's bundle.
#include <png.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/FirstResource.h"
#include "engine/AssetBundle.h"
#include "engine/AssetBundleManifest.h"
#include "engine/Component.h"
#include "engine/ComponentRegistry.h"
#include "packer/Packer.h"
#include "support/TempDir.h"

namespace moon::tools {
namespace {

namespace fs = std::filesystem;

// A component with two references and nothing else: the packer only checks templates,
// so it never makes one.
class ReferenceProbe : public Component {};

// A 2x2 picture as a PNG file, by libpng itself: the engine only decodes.
std::string TinyPng() {
    // Four pixels of four channel bytes make 2 * 2 * 4 = 16 bytes, just what PNG_FORMAT_RGBA needs
    // for this width and height. Another size or format needs another count here, because libpng
    // gets only a pointer and cannot check the length.
    std::vector<std::uint8_t> pixels(16, 200);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only works out the needed length and stores it in size; the second
    // call then encodes into a string of that length. The row stride 0 lets it derive the stride
    // from width and format.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
    std::string encoded(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&image, encoded.data(), &size, 0, pixels.data(), 0, nullptr));
    encoded.resize(size);
    return encoded;
}

constexpr const char* TEMPLATE_FILE = "art/village/square.template.json";

// The village square: a sign with a text and a picture of the shared bundle.
std::string Square(const std::string& signComponents) {
    // signComponents is pasted between the brackets of the Sign's list, so it must be JSON objects
    // joined by commas, without brackets of its own. The nesting gives the object path
    // Square/Panel/Sign that the expected errors quote.
    return R"({"name": "Square", "children": [{"name": "Panel", "rect": true, "children": [
        {"name": "Sign", "rect": true, "components": [)" +
           signComponents + "]}]}]}";
}
// The texture names emblem, which is art/shared/emblem.png packed into common/shared.ab. Because
// the text is a bare run of objects, a test can append more components with text that starts with
// a comma.
const std::string GOOD_SIGN = R"({"type": "Text", "fields": {"text": "Welcome", "fontSize": 18}},
    {"type": "RawImage", "fields": {"texture": {"bundle": "common/shared.ab", "asset": "emblem"}}})";

class PackerTemplatesTest : public testing::Test {
protected:
    void SetUp() override { FirstResource::Reset(); }
    void TearDown() override { FirstResource::Reset(); }

    // Writes content for all three bundle folders whatever the manifest says, so the manifest
    // alone decides which of them become bundles. files/ gets an entry because Pack refuses a
    // source without that folder.
    void WriteSource(const std::string& manifest, const std::string& squareTemplate) {
        dir.Write("source/manifest.json", manifest);
        dir.Write("source/files/text/welcome.txt", "welcome");
        dir.Write("source/art/shared/emblem.png", TinyPng());
        dir.Write("source/art/shared/greeting.txt", "hello");
        dir.Write("source/art/other/readme.txt", "other things");
        dir.Write("source/art/village/notice.txt", "notice");
        dir.Write(fs::path("source") / TEMPLATE_FILE, squareTemplate);
    }

    // The direct dependencies the manifest bundle lists for ui/village.ab.
    std::vector<std::string> VillageDependencies() {
        // The bundle that holds the manifest is named after the platform folder, hence Android
        // twice. The manifests used here name version 1.0.0 and no platform, and Android is the
        // default for that.
        auto opened = AssetBundle::LoadFromFile(cdn / "1.0.0" / "Android" / "Android");
        EXPECT_TRUE(opened) << (opened ? "" : opened.error());
        if (!opened) return {};
        auto manifest = (*opened)->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
        EXPECT_TRUE(manifest);
        return manifest ? manifest->GetDirectDependencies("ui/village.ab") : std::vector<std::string>{};
    }

    test::TempDir dir;
    // Both paths are built from dir, so dir has to stay declared above them: members are
    // initialised in declaration order.
    fs::path source = dir.path() / "source";
    fs::path cdn = dir.path() / "cdn";
};

// Three bundles and no declared dependencies, so whatever is listed for ui/village.ab has to come
// from its template.
const std::string TWO_BUNDLES = R"({"version": "1.0.0", "bundles": {"common/shared.ab": "art/shared",
    "common/other.ab": "art/other", "ui/village.ab": "art/village"}})";

TEST_F(PackerTemplatesTest, AReferenceToAnotherBundleBecomesADependency) {
    WriteSource(TWO_BUNDLES, Square(GOOD_SIGN));
    auto report = Pack({.source = source, .server = cdn});
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(VillageDependencies(), std::vector<std::string>{"common/shared.ab"});

    auto village = AssetBundle::LoadFromFile(cdn / "1.0.0" / "Android" / "ui" / "village.ab");
    ASSERT_TRUE(village);
    auto square = (*village)->LoadAsset<TemplateAsset>("square");
    ASSERT_TRUE(square);
    EXPECT_EQ(square->json(), Square(GOOD_SIGN)) << "the template is packed as written";
}

TEST_F(PackerTemplatesTest, ReferencedBundlesJoinTheDeclaredDependenciesOnce) {
    // Declared: other. Referenced: shared twice, the village's own notice, and other again.
    std::string manifest = R"({"version": "1.0.0", "bundles": {"common/shared.ab": "art/shared",
        "common/other.ab": "art/other",
        "ui/village.ab": {"folder": "art/village", "dependencies": ["common/other.ab"]}}})";
    // The appended text starts with a comma to continue the list in GOOD_SIGN. The reference to
    // ui/village.ab would make the bundle depend on itself if the packer did not leave it out.
    WriteSource(manifest, Square(GOOD_SIGN + R"(,
        {"type": "RawImage", "fields": {"texture": {"bundle": "common/shared.ab", "asset": "emblem"}}},
        {"type": "ReferenceProbe", "fields": {"own": {"bundle": "ui/village.ab", "asset": "notice"},
                                              "other": {"bundle": "common/other.ab", "asset": "readme"}}})"));
    // Pack checks templates against this registry, so the type and both fields have to be
    // registered before it runs. The setters stay empty, since no field value is ever applied;
    // FieldKind::AssetReference is what marks the values as references.
    ComponentRegistry::Instance()
        .Register("ReferenceProbe", ComponentRegistry::FactoryOf<ReferenceProbe>())
        .AddField("own", FieldKind::AssetReference, [](Component&, const nlohmann::json&, const auto&) {})
        .AddField("other", FieldKind::AssetReference, [](Component&, const nlohmann::json&, const auto&) {});
    auto report = Pack({.source = source, .server = cdn});
    ASSERT_TRUE(report) << report.error();
    // Four references and one declaration come down to two entries: shared appears once despite
    // two references, other once although it is both declared and referenced, and the own bundle
    // not at all.
    EXPECT_EQ(VillageDependencies(), (std::vector<std::string>{"common/other.ab", "common/shared.ab"}));
}

TEST_F(PackerTemplatesTest, AReferenceThatClosesACycleIsRefused) {
    // The manifest alone has no cycle: shared depends on village. The Sign's texture adds the way
    // back, village to shared, so the cycle check has to count template references as well as
    // declared dependencies.
    std::string manifest = R"({"version": "1.0.0", "bundles": {"common/other.ab": "art/other",
        "common/shared.ab": {"folder": "art/shared", "dependencies": ["ui/village.ab"]},
        "ui/village.ab": "art/village"}})";
    WriteSource(manifest, Square(GOOD_SIGN));
    auto refused = Pack({.source = source, .server = cdn});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "with the bundles their templates reference, the bundles depend on each other in a cycle: "
              "common/shared.ab -> ui/village.ab -> common/shared.ab");
    EXPECT_FALSE(fs::exists(cdn));
}

TEST_F(PackerTemplatesTest, TyposAreRefusedWithTheFileTheObjectPathAndTheField) {
    // Each case swaps only the Sign's components and keeps the rest of the source valid, so the
    // refusal can only stem from that one slip.
    struct Case {
        const char* name;
        std::string sign;
        std::string reason;  // after "bundle ui/village.ab: art/village/square.template.json: "
    } cases[] = {
        {"component type", R"({"type": "Txet"})", "Square/Panel/Sign: unknown component type \"Txet\""},
        {"field name", R"({"type": "Text", "fields": {"fontsize": 18}})",
         "Square/Panel/Sign: Text has no field \"fontsize\" (fields: color, fontSize, text)"},
        {"field kind", R"({"type": "Text", "fields": {"fontSize": "18"}})",
         "Square/Panel/Sign: field Text.fontSize expects an int, not \"18\""},
        {"color kind", R"({"type": "Text", "fields": {"color": [1, 0]}})",
         "Square/Panel/Sign: field Text.color expects a Color (three or four numbers), not [1,0]"},
        {"unknown bundle",
         R"({"type": "RawImage", "fields": {"texture": {"bundle": "common/shard.ab", "asset": "emblem"}}})",
         "Square/Panel/Sign: field RawImage.texture names bundle \"common/shard.ab\", which is not a bundle of "
         "\"bundles\""},
        {"unknown asset",
         R"({"type": "RawImage", "fields": {"texture": {"bundle": "common/shared.ab", "asset": "emblm"}}})",
         "Square/Panel/Sign: field RawImage.texture names asset \"emblm\", which common/shared.ab does not hold"},
        {"asset of the wrong kind",
         R"({"type": "RawImage", "fields": {"texture": {"bundle": "common/shared.ab", "asset": "greeting"}}})",
         "Square/Panel/Sign: field RawImage.texture names asset \"greeting\" of common/shared.ab, which is a Text, "
         "not a Texture"},
        {"reference with a stray key",
         R"({"type": "RawImage", "fields": {"texture": {"bundle": "common/shared.ab", "asset": "emblem", "x": 1}}})",
         "Square/Panel/Sign: field RawImage.texture expects an asset reference"},
    };
    for (const Case& c : cases) {
        fs::remove_all(source);
        WriteSource(TWO_BUNDLES, Square(c.sign));
        auto refused = Pack({.source = source, .server = cdn});
        ASSERT_FALSE(refused) << c.name;
        std::string prefix = "bundle ui/village.ab: " + std::string(TEMPLATE_FILE) + ": ";
        // Only the start of the message is compared, so a reason may stop early: "expects an asset
        // reference" leaves open what follows. substr clips at the end, so a shorter message fails
        // the comparison instead of throwing.
        EXPECT_EQ(refused.error().substr(0, prefix.size() + c.reason.size()), prefix + c.reason) << c.name;
        EXPECT_FALSE(fs::exists(cdn)) << c.name;
    }
    // A key of the object itself, and a key written twice, which JSON readers disagree about.
    fs::remove_all(source);
    WriteSource(TWO_BUNDLES, R"({"name": "Square", "children": [{"name": "Panel", "chlidren": []}]})");
    auto refused = Pack({.source = source, .server = cdn});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("square.template.json: Square/Panel: unknown key \"chlidren\""), std::string::npos)
        << refused.error();
    fs::remove_all(source);
    WriteSource(TWO_BUNDLES, R"({"name": "Square", "name": "Again"})");
    refused = Pack({.source = source, .server = cdn});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("square.template.json: "), std::string::npos) << refused.error();
    EXPECT_NE(refused.error().find("twice"), std::string::npos) << refused.error();
}

}  // namespace
}  // namespace moon::tools
