/*
 * Checks asset bundles from end to end: a builder turns assets into one run of bytes, which is
 * opened again from memory or from a file, by direct calls or by calls that finish inside the
 * engine's Step. Many tests share one sample bundle, and ExpectSampleAssets compares what comes
 * out with what went in, whichever way the bundle was opened. ErrorLines counts console errors
 * from the moment it is built, so tests create it just ahead of the calls they judge. The
 * asynchronous tests step an Engine until a Completion is done; with no Engine alive, the same
 * calls finish at once. The builder tests feed bad input and expect a refusal from an Add call or,
 * for sprites that do not fit a texture, from Write.
 */
#include "engine/AssetBundle.h"

#include <lz4.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AssetBundleSamples.h"
#include "engine/AssetBundleBuilder.h"
#include "engine/AssetBundleManifest.h"
#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "support/TempDir.h"

namespace moon {
namespace {

using test::RawEntries;
using test::SampleBundle;

// A failed open is recorded as a non-fatal failure and gives null, so a caller that wants to stop
// there has to assert on the result. The bytes come by value: a caller that passes a named buffer
// keeps its own copy for later comparisons.
std::shared_ptr<AssetBundle> Open(Bytes bytes) {
    auto bundle = AssetBundle::LoadFromMemory(std::move(bytes));
    EXPECT_TRUE(bundle) << bundle.error();
    return bundle ? *bundle : nullptr;
}

// Console error lines written while it lives.
class ErrorLines {
public:
    // The callback stores through `this`, so an instance has to stay at the address where it was
    // built.
    ErrorLines()
        : m_capture([this](const ConsoleLine& line) {
              // Other kinds of console line are dropped here, which lets tests check exact counts
              // without other output disturbing them.
              if (line.kind == ConsoleKind::Error) m_lines.push_back(line.text);
          }) {}
    [[nodiscard]] const std::vector<std::string>& lines() const { return m_lines; }
    // Matches a part of a line, so tests need not spell out whatever the console or the bundle
    // puts around the message.
    [[nodiscard]] bool Has(std::string_view fragment) const {
        return std::any_of(m_lines.begin(), m_lines.end(),
                           [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
    }

private:
    // Declared before the subscription on purpose: members are built in this order and destroyed
    // in reverse, so the list exists for as long as the callback can run.
    std::vector<std::string> m_lines;
    ScopedConsoleSubscription m_capture;
};

// Checks every asset of the sample bundle against what went in.
void ExpectSampleAssets(AssetBundle& bundle) {
    // The order is by byte value, not the order of adding, so the capital A of AssetBundleManifest
    // sorts ahead of the lower-case names. An ASSERT further down leaves this helper but not the
    // test that called it; the caller goes on with its next line.
    EXPECT_EQ(bundle.GetAllAssetNames(),
              (std::vector<std::string>{"AssetBundleManifest", "config/empty.txt", "config/game.txt", "data/noise.bin",
                                        "fonts/main.ttf", "materials/button", "shaders/ui-default",
                                        "templates/dialog.json", "ui/atlas", "ui/button"}));

    auto text = bundle.LoadAsset<TextAsset>("config/game.txt");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->kind(), AssetKind::Text);
    EXPECT_EQ(text->name(), "config/game.txt");
    EXPECT_EQ(text->text(), test::SampleText());
    // An empty text is still an asset: the take must give an object whose text is empty, not null.
    auto empty = bundle.LoadAsset<TextAsset>("config/empty.txt");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->text().empty());

    // Raw bytes come out through TextAsset too; the kind is what tells them from text.
    auto noise = bundle.LoadAsset<TextAsset>("data/noise.bin");
    ASSERT_TRUE(noise);
    EXPECT_EQ(noise->kind(), AssetKind::Bytes);
    EXPECT_EQ(noise->bytes(), test::NoiseBytes(600, 7));

    auto atlas = bundle.LoadAsset<TextureAsset>("ui/atlas");
    ASSERT_TRUE(atlas);
    auto expected = test::PatternTexture(8, 4, 3);
    EXPECT_EQ(atlas->width(), 8);
    EXPECT_EQ(atlas->height(), 4);
    EXPECT_EQ(atlas->texture().pixels, expected.pixels);

    auto sprite = bundle.LoadAsset<SpriteAsset>("ui/button");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->data(), test::SampleSprite());
    // Compares pointers, not pixels: the atlas was taken first, and the sprite has to refer to
    // that same object instead of decoding a second copy.
    EXPECT_EQ(sprite->texture(), atlas) << "the sprite shares the bundle's texture object";

    auto font = bundle.LoadAsset<FontAsset>("fonts/main.ttf");
    ASSERT_TRUE(font);
    // The length 15 is 4 leading bytes plus the 11 of "font-tables". Without it the string would
    // end at its first zero byte and the comparison would be with nothing.
    EXPECT_EQ(font->bytes(), ToBytes(std::string("\0\1\0\0font-tables", 15)));

    auto material = bundle.LoadAsset<MaterialAsset>("materials/button");
    ASSERT_TRUE(material);
    EXPECT_EQ(material->data(), test::SampleMaterial());
    // Asserted first because the next line dereferences the result.
    ASSERT_TRUE(material->FindProperty("_MainTex"));
    EXPECT_EQ(material->FindProperty("_MainTex")->texture, "ui/atlas");
    EXPECT_FALSE(material->FindProperty("_Missing"));

    auto shader = bundle.LoadAsset<ShaderAsset>("shaders/ui-default");
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader->data(), test::SampleShader());

    auto dialog = bundle.LoadAsset<TemplateAsset>("templates/dialog.json");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->json(), test::SampleTemplate());

    auto manifest = bundle.LoadAsset<AssetBundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(manifest);
    // The sample lists its bundles as ui, common, battle, fx, so this also shows that the manifest
    // sorts them.
    EXPECT_EQ(manifest->GetAllAssetBundles(), (std::vector<std::string>{"battle.ab", "common.ab", "fx.ab", "ui.ab"}));
}

TEST(AssetBundleTest, EveryKindRoundTripsWithAndWithoutCompression) {
    for (auto compression : {BundleCompression::None, BundleCompression::Fast, BundleCompression::High}) {
        // Names the compression mode in failure messages, since the same helper lines run once for
        // each mode.
        SCOPED_TRACE(static_cast<int>(compression));
        auto bundle = Open(SampleBundle(compression));
        ASSERT_TRUE(bundle);
        EXPECT_FALSE(bundle->isScene());
        ExpectSampleAssets(*bundle);
    }
}

TEST(AssetBundleTest, TheManifestAnswersDependenciesSortedByName) {
    auto bundle = Open(SampleBundle());
    auto manifest = bundle->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(manifest);
    using Names = std::vector<std::string>;
    // The sample gives battle.ab the list ui.ab, fx.ab; the answer comes back sorted.
    EXPECT_EQ(manifest->GetDirectDependencies("battle.ab"), (Names{"fx.ab", "ui.ab"}));
    // Follows the dependencies onward: ui.ab and fx.ab both need common.ab, which appears once
    // although two paths lead to it.
    EXPECT_EQ(manifest->GetAllDependencies("battle.ab"), (Names{"common.ab", "fx.ab", "ui.ab"}));
    EXPECT_EQ(manifest->GetDirectDependencies("ui.ab"), (Names{"common.ab"}));
    EXPECT_EQ(manifest->GetAllDependencies("ui.ab"), (Names{"common.ab"}));
    EXPECT_TRUE(manifest->GetAllDependencies("common.ab").empty());
    // A name the manifest does not know gives the same empty list as a bundle without
    // dependencies, so a caller cannot tell the two apart by this call.
    EXPECT_TRUE(manifest->GetAllDependencies("unknown.ab").empty());

    // Bundles that use each other: each needs the other, never itself.
    AssetBundleBuilder builder;
    // From "a" the walk reaches "b" and then "a" again; it has to end there and leave the starting
    // name out of its own answer.
    ASSERT_TRUE(builder.AddManifest("m", {{"a", {"b"}}, {"b", {"a"}}}));
    auto cyclic = Open(*builder.Write());
    auto cycle = cyclic->LoadAsset<AssetBundleManifest>("m");
    ASSERT_TRUE(cycle);
    EXPECT_EQ(cycle->GetAllDependencies("a"), (Names{"b"}));
    EXPECT_EQ(cycle->GetAllDependencies("b"), (Names{"a"}));
}

TEST(AssetBundleTest, TheSameAssetsGiveTheSameBytesInAnyOrder) {
    // Two builders filled alike must agree byte for byte, so nothing that changes between runs,
    // such as a time or an address, may reach the output.
    auto first = test::SampleBuilder().Write();
    auto again = test::SampleBuilder().Write();
    ASSERT_TRUE(first && again);
    EXPECT_EQ(*first, *again);

    // The same assets added the other way round, the manifest's bundles shuffled too.
    AssetBundleBuilder reversed;
    // battle.ab names fx.ab twice here and once in the sample, so equal bytes also require
    // repeated dependencies to be merged. This builder takes the default options while the sample
    // passes Fast, so the default has to give the same output as Fast.
    ASSERT_TRUE(reversed.AddManifest("AssetBundleManifest", {{"fx.ab", {"common.ab"}},
                                                             {"battle.ab", {"fx.ab", "ui.ab", "fx.ab"}},
                                                             {"common.ab", {}},
                                                             {"ui.ab", {"common.ab"}}}));
    ASSERT_TRUE(reversed.AddTemplate("templates/dialog.json", test::SampleTemplate()));
    ASSERT_TRUE(reversed.AddShader("shaders/ui-default", test::SampleShader()));
    ASSERT_TRUE(reversed.AddMaterial("materials/button", test::SampleMaterial()));
    ASSERT_TRUE(reversed.AddFont("fonts/main.ttf", ToBytes(std::string("\0\1\0\0font-tables", 15))));
    // The sprite goes in before its texture, which works because the match between the two is
    // checked in Write and not in AddSprite.
    ASSERT_TRUE(reversed.AddSprite("ui/button", test::SampleSprite()));
    ASSERT_TRUE(reversed.AddTexture("ui/atlas", test::PatternTexture(8, 4, 3)));
    ASSERT_TRUE(reversed.AddBytes("data/noise.bin", test::NoiseBytes(600, 7)));
    ASSERT_TRUE(reversed.AddText("config/empty.txt", ""));
    ASSERT_TRUE(reversed.AddText("config/game.txt", test::SampleText()));
    auto other = reversed.Write();
    ASSERT_TRUE(other);
    EXPECT_EQ(*other, *first);
}

// The shared sample builder leaves the scene mark unset; the layout test needs it set to see the
// flag in the header.
AssetBundleBuilder SampleBuilderWithScene(bool scene) {
    auto builder = test::SampleBuilder();
    builder.SetScene(scene);
    return builder;
}

TEST(AssetBundleTest, TheFileFollowsTheDocumentedLayout) {
    auto builder = SampleBuilderWithScene(true);
    auto written = builder.Write();
    ASSERT_TRUE(written);
    const Bytes& bytes = *written;
    // The header checked here has the magic in its first 8 bytes, then 32-bit values at 8 and 12
    // and the total file size as 64 bits at 24. Moving one of these fields changes the format for
    // bundles already written.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "MOONBNDL");
    EXPECT_EQ(test::Load<std::uint32_t>(bytes, 8), 1u);
    EXPECT_EQ(test::Load<std::uint32_t>(bytes, 12), 1u) << "scene flag";
    EXPECT_EQ(test::Load<std::uint64_t>(bytes, 24), bytes.size());

    auto entries = RawEntries(bytes);
    ASSERT_EQ(entries.size(), builder.size());
    // With ten entries the names start at 32 + 10 * 40 = 432; the 32-bit value at offset 20 is the
    // size of the name table.
    std::uint64_t namesEnd = test::RawNamesStart(bytes) + test::Load<std::uint32_t>(bytes, 20);
    // Runs along the file as the end of what has been seen so far, beginning with the name table,
    // so the loop leaves no gap or overlap unchecked.
    std::uint64_t previousEnd = namesEnd;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        SCOPED_TRACE(entry.name);
        if (i > 0) {
            // Strictly less, so the table is both sorted by name and free of duplicates.
            EXPECT_LT(entries[i - 1].name, entry.name);
        }
        EXPECT_EQ(entry.offset % 16, 0u) << "aligned for mapping";
        // Equality is allowed: an entry that stores no bytes leaves the end where it was, on a
        // multiple of 16, and the next entry starts at that same offset.
        EXPECT_GE(entry.offset, previousEnd) << "data in TOC order after the names";
        // If the data before ended at 437, the next entry would have to start at 448, a gap of 11;
        // a start at 464 would be aligned too but is refused here.
        EXPECT_LT(entry.offset - previousEnd, 16u) << "no more padding than alignment needs";
        previousEnd = entry.offset + entry.storedSize;
        // Bit 0 of the flags marks a compressed entry. The others must be stored at their full
        // size.
        if (entry.flags & 1) {
            Bytes full(entry.fullSize);
            // Calls LZ4 directly, so the stored data must be a bare block without a frame around
            // it. The call returns the number of bytes written, or a negative value for a
            // malformed block, and the comparison below catches both a failure and a short result.
            int written = LZ4_decompress_safe(reinterpret_cast<const char*>(bytes.data() + entry.offset),
                                              reinterpret_cast<char*>(full.data()), static_cast<int>(entry.storedSize),
                                              static_cast<int>(entry.fullSize));
            EXPECT_EQ(written, static_cast<int>(entry.fullSize)) << "a plain LZ4 block";
            // Compression has to save at least a sixteenth, or the entry should have been stored
            // as it is. For 600 bytes, 600 / 16 is 37 in whole numbers, so the compressed form may
            // take at most 563.
            EXPECT_LE(entry.storedSize, entry.fullSize - entry.fullSize / 16);
        } else {
            EXPECT_EQ(entry.storedSize, entry.fullSize);
        }
    }
    // No padding follows the last entry, so the file size in the header and the end of the data
    // are the same number.
    EXPECT_EQ(previousEnd, bytes.size()) << "the file ends with the last entry's data";
    // Repetitive text pays for compression, noise does not.
    EXPECT_EQ(test::RawEntryNamed(bytes, "config/game.txt").flags, 1);
    EXPECT_EQ(test::RawEntryNamed(bytes, "data/noise.bin").flags, 0);
    // There is nothing to save on an empty text, so it must not be marked as compressed.
    EXPECT_EQ(test::RawEntryNamed(bytes, "config/empty.txt").flags, 0);
    EXPECT_EQ(test::RawEntryNamed(bytes, "ui/atlas").kind, static_cast<std::uint16_t>(AssetKind::Texture));

    auto bundle = Open(bytes);
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->isScene());
}

TEST(AssetBundleTest, AnEmptyBundleIsABundle) {
    auto bytes = AssetBundleBuilder().Write();
    ASSERT_TRUE(bytes);
    // Just the header: no entries, no names and no data.
    EXPECT_EQ(bytes->size(), 32u);
    auto bundle = Open(*bytes);
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->GetAllAssetNames().empty());
    EXPECT_TRUE(bundle->LoadAllAssets().empty());
}

TEST(AssetBundleTest, FileAndMemoryBundlesHoldTheSameAssets) {
    test::TempDir dir;
    auto bytes = SampleBundle();
    // Built from iterators so that zero bytes inside the bundle reach the file instead of ending
    // the string.
    dir.Write("ui.ab", std::string(bytes.begin(), bytes.end()));
    auto fromFile = AssetBundle::LoadFromFile(dir.path() / "ui.ab");
    ASSERT_TRUE(fromFile) << fromFile.error();
    ExpectSampleAssets(**fromFile);

    auto missing = AssetBundle::LoadFromFile(dir.path() / "missing.ab");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("missing.ab"), std::string::npos) << missing.error();
    // 100 bytes keep the whole 32-byte header but stop inside the entry table, so the loader has
    // to notice the missing rest instead of reading past the end.
    dir.Write("short.ab", std::string(bytes.begin(), bytes.begin() + 100));
    auto truncated = AssetBundle::LoadFromFile(dir.path() / "short.ab");
    ASSERT_FALSE(truncated);
    EXPECT_NE(truncated.error().find("truncated"), std::string::npos) << truncated.error();
    dir.Write("empty.ab", "");
    EXPECT_FALSE(AssetBundle::LoadFromFile(dir.path() / "empty.ab"));
    // A path that exists but is a directory must come back as an error as well.
    EXPECT_FALSE(AssetBundle::LoadFromFile(dir.path()));
}

TEST(AssetBundleTest, TakenAssetsAreCachedAndLoadAllTakesEveryOne) {
    auto bundle = Open(SampleBundle());
    auto first = bundle->LoadAsset("config/game.txt");
    // The same object, not an equal one: a second take answers from what the first one decoded.
    EXPECT_EQ(bundle->LoadAsset("config/game.txt"), first);
    auto all = bundle->LoadAllAssets();
    ASSERT_EQ(all.size(), 10u);
    // Index 2 because the list follows the sorted names: AssetBundleManifest, config/empty.txt,
    // config/game.txt. Taking everything has to reuse the object taken earlier.
    EXPECT_EQ(all[2], first);
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1]->name(), all[i]->name());
    EXPECT_TRUE(bundle->Contains("ui/atlas"));
    // A name that is the beginning of a real one is no match; the lookup compares whole names.
    EXPECT_FALSE(bundle->Contains("ui/atla"));
}

TEST(AssetBundleTest, AMissingNameOrTheWrongTypeGivesNothingWithAnErrorLine) {
    auto bundle = Open(SampleBundle());
    ErrorLines errors;
    EXPECT_FALSE(bundle->LoadAsset("ui/nothing"));
    EXPECT_TRUE(errors.Has("\"ui/nothing\": the bundle holds no asset of that name"));
    EXPECT_FALSE(bundle->LoadAsset<TextureAsset>("config/game.txt"));
    EXPECT_TRUE(errors.Has("\"config/game.txt\": is a Text asset, not a TextureAsset"));
    // Asking for the base type fits any kind and must add no error line, which the count of two
    // below confirms.
    EXPECT_TRUE(bundle->LoadAsset<Asset>("config/game.txt"));
    EXPECT_EQ(errors.lines().size(), 2u);
}

TEST(AssetBundleTest, UnloadingWithAssetsMarksThemDestroyedButKeepsTheirMemory) {
    auto bundle = Open(SampleBundle());
    auto text = bundle->LoadAsset<TextAsset>("config/game.txt");
    auto sprite = bundle->LoadAsset<SpriteAsset>("ui/button");
    ASSERT_TRUE(text && sprite);
    // A handle watches an object without keeping it alive, so these show the state of the assets
    // while the shared pointers still hold the memory.
    Handle<const TextAsset> textHandle(text.get());
    Handle<const TextureAsset> textureHandle(sprite->texture().get());
    Handle<AssetBundle> bundleHandle(bundle.get());
    EXPECT_TRUE(textHandle && textureHandle && bundleHandle);

    bundle->Unload(true);
    EXPECT_FALSE(textHandle);
    // The texture was never taken by name, only reached through the sprite, yet unloading with
    // assets has to mark it as well.
    EXPECT_FALSE(textureHandle);
    EXPECT_FALSE(bundleHandle);
    EXPECT_TRUE(bundle->unloaded());
    // The holders' memory is still good.
    EXPECT_EQ(text->text(), test::SampleText());
    // 8 * 4 pixels of 4 bytes each, 128 in all, still readable through the sprite after the
    // unload.
    EXPECT_EQ(sprite->texture()->texture().pixels.size(), 8u * 4 * 4);

    ErrorLines errors;
    EXPECT_FALSE(bundle->LoadAsset("config/game.txt"));
    EXPECT_TRUE(errors.Has("the bundle is unloaded"));
    EXPECT_TRUE(bundle->LoadAllAssets().empty());
    EXPECT_TRUE(bundle->GetAllAssetNames().empty());
    EXPECT_FALSE(bundle->Contains("config/game.txt"));
    // Four calls were made on the unloaded bundle but just two lines are expected, so some of them
    // must answer empty or false without a word.
    EXPECT_EQ(errors.lines().size(), 2u);
    bundle->Unload(true);  // a second unload changes nothing
}

TEST(AssetBundleTest, UnloadingWithoutAssetsLeavesTakenOnesAlive) {
    auto bundle = Open(SampleBundle());
    auto atlas = bundle->LoadAsset<TextureAsset>("ui/atlas");
    Handle<const TextureAsset> handle(atlas.get());
    // With false the assets already taken go on without the bundle; the steps below drop first the
    // bundle and then the last pointer to show who keeps the texture alive.
    bundle->Unload(false);
    EXPECT_TRUE(handle);
    bundle.reset();
    EXPECT_TRUE(handle);
    EXPECT_EQ(handle->width(), 8);
    atlas.reset();
    EXPECT_FALSE(handle) << "the last holder let it go";
}

TEST(AssetBundleTest, DroppingABundleUnloadsItWithoutItsAssets) {
    auto bundle = Open(SampleBundle());
    auto shader = bundle->LoadAsset<ShaderAsset>("shaders/ui-default");
    Handle<const ShaderAsset> handle(shader.get());
    // Letting go of the last pointer without a call to Unload has to behave like Unload(false),
    // not like Unload(true).
    bundle.reset();
    EXPECT_TRUE(handle);
    EXPECT_EQ(handle->shaderName(), "UI/Default");
}

class AssetBundleAsyncTest : public testing::Test {
protected:
    // Built before the engine and destroyed after it, so the manual clock is in place for the
    // engine's whole life.
    ScopedManualClock clock;
    Engine engine;
};

TEST_F(AssetBundleAsyncTest, OpeningFromFileOrMemoryCompletesOnTheMainThreadInAStep) {
    test::TempDir dir;
    auto bytes = SampleBundle();
    dir.Write("ui.ab", std::string(bytes.begin(), bytes.end()));
    auto fromFile = AssetBundle::LoadFromFileAsync(dir.path() / "ui.ab");
    auto fromMemory = AssetBundle::LoadFromMemoryAsync(bytes);
    // Holds even if the worker has finished already: a result is handed over in Step, so code
    // after the call can rely on its callbacks not having run yet.
    EXPECT_FALSE(fromFile.done()) << "results arrive inside Step, never in the call";
    EXPECT_FALSE(fromMemory.done());
    ASSERT_TRUE(test::StepUntilComplete(engine, fromFile));
    ASSERT_TRUE(test::StepUntilComplete(engine, fromMemory));
    // Two layers: value() gives the outcome of the open, which may hold an error, and that in turn
    // holds the pointer to the bundle. Hence the double dereference below.
    ASSERT_TRUE(fromFile.value()) << fromFile.value().error();
    ASSERT_TRUE(fromMemory.value()) << fromMemory.value().error();
    ExpectSampleAssets(**fromFile.value());
    ExpectSampleAssets(**fromMemory.value());

    auto missing = AssetBundle::LoadFromFileAsync(dir.path() / "missing.ab");
    // 35 bytes, longer than the 32-byte header, so the text is refused for its magic and not for
    // being too short.
    auto garbage = AssetBundle::LoadFromMemoryAsync(ToBytes("not a bundle at all, not even close"));
    ASSERT_TRUE(test::StepUntilComplete(engine, missing));
    ASSERT_TRUE(test::StepUntilComplete(engine, garbage));
    EXPECT_FALSE(missing.value());
    ASSERT_FALSE(garbage.value());
    EXPECT_NE(garbage.value().error().find("wrong magic"), std::string::npos) << garbage.value().error();
}

class BundleUser : public Component {
public:
    // The task adds a word after each stage that worked, so the comparison at the end shows how
    // far it got.
    std::vector<std::string> trace;
};

TEST_F(AssetBundleAsyncTest, ATaskAwaitsTheOpenAndTheTakes) {
    auto& user = *SceneObject::Create("Loader").AddComponent<BundleUser>();
    auto bytes = SampleBundle();
    // The captures live in this lambda object and not in the coroutine's own frame, so `task` has
    // to outlive the running coroutine. Passing a temporary lambda to StartTask would leave `user`
    // and `bytes` dangling after the first suspension.
    auto task = [&user, bytes]() -> Task {
        auto opened = co_await AssetBundle::LoadFromMemoryAsync(bytes);
        // No failure is raised here; the empty trace makes the test fail at the end.
        if (!opened) co_return;
        auto bundle = *opened;
        user.trace.push_back("opened");
        auto sprite = co_await bundle->LoadAssetAsync("ui/button");
        if (auto* typed = dynamic_cast<const SpriteAsset*>(sprite.get())) {
            user.trace.push_back("sprite on " + typed->texture()->name());
            // The texture the worker decoded for the sprite is the bundle's own.
            if (bundle->LoadAsset("ui/atlas") == typed->texture()) user.trace.push_back("shared");
        }
        auto text = co_await bundle->LoadAssetAsync("config/game.txt");
        if (text && text == bundle->LoadAsset("config/game.txt")) user.trace.push_back("cached");
        // An asset taken before needs no worker, so the completion is done on return, without
        // another Step.
        auto again = bundle->LoadAssetAsync("config/game.txt");
        if (again.done() && again.value() == text) user.trace.push_back("at once");
    };
    int id = user.StartTask(task());
    // StepUntilComplete waits for a Completion, while this waits for a task id, so the bound is
    // written out: 10000 rounds with at least 200 microseconds of sleep each, two seconds or more
    // before it gives up.
    for (int i = 0; i < 10000 && user.TaskRunning(id); ++i) {
        engine.Step(0.001);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(user.trace, (std::vector<std::string>{"opened", "sprite on ui/atlas", "shared", "cached", "at once"}));
}

TEST_F(AssetBundleAsyncTest, ATakeThatOutlivesItsBundleGivesNothingWithAnErrorLine) {
    auto bundle = Open(SampleBundle());
    auto unloaded = bundle->LoadAssetAsync("config/game.txt");
    auto bundle2 = Open(SampleBundle());
    auto released = bundle2->LoadAssetAsync("ui/atlas");
    // No Step has run since the two requests, so neither can have been answered yet. One bundle is
    // unloaded while its pointer lives, the other is released altogether; each case has its own
    // message.
    bundle->Unload(true);
    bundle2.reset();
    // Early enough, because the errors are written when the results are handed over in Step.
    ErrorLines errors;
    ASSERT_TRUE(test::StepUntilComplete(engine, unloaded));
    ASSERT_TRUE(test::StepUntilComplete(engine, released));
    EXPECT_FALSE(unloaded.value());
    EXPECT_FALSE(released.value());
    EXPECT_TRUE(errors.Has("\"config/game.txt\": cannot take it: the bundle was unloaded while it was loading"));
    EXPECT_TRUE(errors.Has("\"ui/atlas\": the bundle was released before the asset was taken"));

    // The bundle is known to be unloaded when the call is made, so the answer is null at once
    // instead of after a trip to the worker.
    auto refused = bundle->LoadAssetAsync("config/game.txt");
    EXPECT_TRUE(refused.done()) << "a refusal needs no worker";
    EXPECT_FALSE(refused.value());
}

TEST(AssetBundleWorkerTest, DestroyingTheEngineStopsTheWorkerWithJobsInFlight) {
    ScopedManualClock clock;
    Bytes big;
    {
        AssetBundleBuilder builder;
        // 4 << 20 is 4194304 characters. Together with a mebibyte of noise this makes each open
        // slow enough to give the worker something to be busy with.
        ASSERT_TRUE(builder.AddText("big.txt", std::string(4 << 20, 'x')));
        ASSERT_TRUE(builder.AddBytes("noise.bin", test::NoiseBytes(1 << 20, 3)));
        big = *builder.Write();
    }
    // Declared outside the inner block so that the completions outlive the engine that was to fill
    // them.
    std::vector<Completion<AssetBundle::OpenResult>> pending;
    {
        Engine engine;
        // Nothing steps this engine, so no result can be handed over before it is destroyed at the
        // end of the block, whatever the worker has finished by then.
        for (int i = 0; i < 8; ++i) pending.push_back(AssetBundle::LoadFromMemoryAsync(big));
    }
    // Whatever had not arrived never will; nothing dangles.
    for (auto& completion : pending) EXPECT_FALSE(completion.done());

    // The next engine starts a worker of its own.
    Engine engine;
    auto opened = AssetBundle::LoadFromMemoryAsync(big);
    ASSERT_TRUE(test::StepUntilComplete(engine, opened));
    ASSERT_TRUE(opened.value());
    auto text = (*opened.value())->LoadAssetAsync("big.txt");
    ASSERT_TRUE(test::StepUntilComplete(engine, text));
    ASSERT_TRUE(text.value());
    EXPECT_EQ(dynamic_cast<const TextAsset&>(*text.value()).text().size(), 4u << 20);
}

TEST(AssetBundleWorkerTest, WithoutAnEngineTheAsynchronousFormsCompleteAtOnce) {
    // A plain TEST without the fixture, since an Engine alive here would send the work to its
    // worker and leave the completion open until a Step.
    auto opened = AssetBundle::LoadFromMemoryAsync(SampleBundle());
    ASSERT_TRUE(opened.done());
    ASSERT_TRUE(opened.value());
    auto text = (*opened.value())->LoadAssetAsync("config/game.txt");
    ASSERT_TRUE(text.done());
    EXPECT_TRUE(text.value());
}

TEST(AssetBundleBuilderTest, NamesThatLeaveAPathOrRepeatAreRefused) {
    // The accepted rows mark the edges of the rule: "a..b/c" passes because two dots count only as
    // a whole path part, and 1024 characters pass where 1025 do not. The name with a zero byte
    // needs its length of 3, or it would shrink to the valid name "a".
    struct Case {
        std::string name;
        bool accepted;
    } cases[] = {
        {"a", true},
        {"ui/atlas.png", true},
        {"a..b/c", true},
        {std::string(1024, 'n'), true},
        {"", false},
        {"../a", false},
        {"a/../b", false},
        {"a/..", false},
        {"/etc/passwd", false},
        {"a\\b", false},
        {"a//b", false},
        {"./a", false},
        {"a/", false},
        {"C:/a", false},
        {std::string("a\0b", 3), false},
        {std::string(1025, 'n'), false},
    };
    for (const auto& c : cases) {
        // A fresh builder for each row, so a refusal can come from the name itself and not from an
        // earlier row.
        AssetBundleBuilder builder;
        auto added = builder.AddText(c.name, "x");
        EXPECT_EQ(added.has_value(), c.accepted) << "\"" << c.name << "\"";
        if (!added) {
            EXPECT_NE(added.error().find("stays inside"), std::string::npos) << added.error();
        }
    }

    AssetBundleBuilder builder;
    ASSERT_TRUE(builder.AddText("same", "x"));
    // Names are shared by all kinds: bytes cannot reuse the name of a text.
    auto twice = builder.AddBytes("same", {1, 2});
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error(), "asset \"same\" is in the bundle already");
    EXPECT_EQ(builder.size(), 1u);
}

TEST(AssetBundleBuilderTest, PayloadsThatWouldNotDecodeAreRefused) {
    using Add = std::function<AssetBundleBuilder::Added(AssetBundleBuilder&)>;
    // The byte count is given apart from the sides so that a row can make them disagree: 4 * 4 * 4
    // is 64, and 63 is one short. The empty and huge textures have matching counts, which leaves
    // the side limits as the reason to refuse.
    auto texture = [](int w, int h, std::size_t bytes) { return Texture2D{w, h, Bytes(bytes)}; };
    auto sprite = [](Rect rect, Float4 border) { return SpriteData{"ui/atlas", rect, {0.5f, 0.5f}, border}; };
    const float nan = std::nanf("");
    // Each row breaks one rule, and `error` is a part of the message that belongs to it, so a
    // refusal for another reason does not pass.
    struct Case {
        const char* what;
        Add add;
        const char* error;
    } cases[] = {
        {"short pixels", [&](auto& b) { return b.AddTexture("t", texture(4, 4, 63)); }, "not width * height * 4"},
        {"empty texture", [&](auto& b) { return b.AddTexture("t", texture(0, 0, 0)); }, "each side 1..8192"},
        {"huge texture", [&](auto& b) { return b.AddTexture("t", texture(8193, 1, 8193 * 4)); }, "each side 1..8192"},
        {"sprite texture name",
         [&](auto& b) {
             return b.AddSprite("s", {"../t", {}, {}, {}});
         },
         "not an asset name"},
        {"sprite nan",
         [&](auto& b) {
             return b.AddSprite("s", sprite({nan, 0, 1, 1}, {}));
         },
         "not finite"},
        {"sprite negative",
         [&](auto& b) {
             return b.AddSprite("s", sprite({0, 0, -1, 1}, {}));
         },
         "negative size"},
        {"sprite border",
         [&](auto& b) {
             return b.AddSprite("s", sprite({0, 0, 1, 1}, {-1, 0, 0, 0}));
         },
         "negative side"},
        {"material twice",
         [&](auto& b) {
             // The two properties differ in type, which shows that the name alone decides what
             // counts as a repeat.
             return b.AddMaterial(
                 "m",
                 {"S", {{"_A", MaterialPropertyType::Float, {}, ""}, {"_A", MaterialPropertyType::Color, {}, ""}}});
         },
         "appears twice"},
        {"material texture name",
         [&](auto& b) {
             return b.AddMaterial("m", {"S", {{"_T", MaterialPropertyType::Texture, {}, "/abs"}}});
         },
         "not an asset name"},
        {"material numbers on a texture",
         [&](auto& b) {
             return b.AddMaterial("m", {"S", {{"_T", MaterialPropertyType::Texture, {1, 0, 0, 0}, ""}}});
         },
         "holds numbers"},
        {"material without shader",
         [&](auto& b) {
             return b.AddMaterial("m", {"", {}});
         },
         "name is empty"},
        {"shader twice",
         [&](auto& b) {
             return b.AddShader("s", {"S", {"_A", "_A"}});
         },
         "appears twice"},
        {"shader with too many properties",
         [&](auto& b) {
             ShaderData shader{"S", {}};
             // The loop includes its upper end and so makes 65537 names, one over the limit.
             for (int i = 0; i <= 65536; ++i) shader.propertyNames.push_back("_P" + std::to_string(i));
             return b.AddShader("s", shader);
         },
         "more than 65536 properties"},
        {"template", [&](auto& b) { return b.AddTemplate("t", "{\"name\": "); }, "not JSON"},
        {"manifest unknown",
         [&](auto& b) {
             return b.AddManifest("m", {{"a", {"b"}}});
         },
         "which the manifest does not list"},
        {"manifest self",
         [&](auto& b) {
             return b.AddManifest("m", {{"a", {"a"}}});
         },
         "depends on itself"},
        {"manifest twice",
         [&](auto& b) {
             return b.AddManifest("m", {{"a", {}}, {"a", {}}});
         },
         "listed twice"},
        {"manifest name",
         [&](auto& b) {
             return b.AddManifest("m", {{"../a", {}}});
         },
         "not a relative path"},
    };
    for (const auto& c : cases) {
        AssetBundleBuilder builder;
        auto added = c.add(builder);
        ASSERT_FALSE(added) << c.what;
        EXPECT_NE(added.error().find(c.error), std::string::npos) << c.what << ": " << added.error();
        // A refused asset must leave no trace, so a caller can go on using the builder after an
        // error.
        EXPECT_EQ(builder.size(), 0u) << c.what;
    }
}

TEST(AssetBundleBuilderTest, SpritesMustFitATextureOfTheBundle) {
    // The texture is 8 by 4. The first row fits exactly, with borders of 4 + 4 across and 2 + 2
    // down. "outside" reaches 4 + 5 = 9 on a width of 8, and "border" needs 3 + 2 = 5 on a sprite
    // 4 wide. A null `error` marks the row that must succeed.
    struct Case {
        const char* what;
        SpriteData sprite;
        bool withTexture;
        const char* error;
    } cases[] = {
        {"fits", {"ui/atlas", {0, 0, 8, 4}, {}, {4, 2, 4, 2}}, true, nullptr},
        {"no texture", {"ui/atlas", {0, 0, 1, 1}, {}, {}}, false, "which is not a texture of the bundle"},
        {"a text, not a texture", {"notes", {0, 0, 1, 1}, {}, {}}, true, "which is not a texture of the bundle"},
        {"outside", {"ui/atlas", {4, 0, 5, 4}, {}, {}}, true, "outside its texture"},
        {"border", {"ui/atlas", {0, 0, 4, 4}, {}, {3, 0, 2, 0}}, true, "border is wider"},
    };
    for (const auto& c : cases) {
        AssetBundleBuilder builder;
        // Present in each row so that one sprite can name an asset that exists but is not a
        // texture.
        ASSERT_TRUE(builder.AddText("notes", "x"));
        if (c.withTexture) {
            ASSERT_TRUE(builder.AddTexture("ui/atlas", test::PatternTexture(8, 4, 1)));
        }
        // Accepted even in the bad rows: assets may come in any order, so the texture could still
        // follow, and the match has to wait for Write.
        ASSERT_TRUE(builder.AddSprite("s", c.sprite)) << c.what;
        auto written = builder.Write();
        if (!c.error) {
            EXPECT_TRUE(written) << c.what << ": " << written.error();
            continue;
        }
        ASSERT_FALSE(written) << c.what;
        EXPECT_NE(written.error().find(c.error), std::string::npos) << c.what << ": " << written.error();
    }
}

}  // namespace
}  // namespace moon
