/*
 * Opens bundle images and turns their entries into cached asset objects. The work is split in two:
 * reading, unpacking and decoding need only the image and may run on the worker, while wrapping an
 * image and filling m_loaded touch the bundle and stay on the main thread. Synchronous and
 * asynchronous takes meet in Make, which builds the object for the entry's kind and stores it
 * under the entry's index. A null m_image means unloaded, and m_loaded is then empty, so m_image
 * has to be tested before a slot is indexed.
 */
#include "engine/AssetBundle.h"

#include <exception>
#include <optional>
#include <utility>

#include "engine/AssetBundleManifest.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/detail/AssetBundleImage.h"
#include "engine/detail/AssetBundleWorker.h"
#include "engine/detail/AssetPayload.h"

namespace moon {

namespace {

using detail::AssetBundleImage;
using detail::AssetPayload;
using PayloadResult = std::expected<AssetPayload, std::string>;

void Error(std::string_view asset, std::string_view why) {
    Console::Write(ConsoleKind::Error, "asset bundle: \"" + std::string(asset) + "\": " + std::string(why));
}

// Exceptions become the error result here, so a throw inside a worker job still leads to a
// completed open that carries the path and the reason.
AssetBundleImage::OpenResult OpenImageFile(const std::filesystem::path& path) {
    try {
        auto image = AssetBundleImage::OpenFile(path);
        if (!image) return std::unexpected("asset bundle " + path.string() + ": " + image.error());
        return image;
    } catch (const std::exception& e) {
        return std::unexpected("asset bundle " + path.string() + ": " + e.what());
    }
}

AssetBundleImage::OpenResult OpenImageBytes(Bytes bytes) {
    try {
        auto image = AssetBundleImage::FromBytes(std::move(bytes));
        if (!image) return std::unexpected("asset bundle in memory: " + image.error());
        return image;
    } catch (const std::exception& e) {
        return std::unexpected(std::string("asset bundle in memory: ") + e.what());
    }
}

// Needs a valid index and reads nothing but the image, which lets the worker call it without the
// bundle. A failed unpack and a thrown exception both come back as the error string that Make
// later reports.
PayloadResult Decode(const AssetBundleImage& image, std::size_t index) {
    const auto& entry = image.entries()[index];
    try {
        auto bytes = image.Unpack(entry);
        if (!bytes) return std::unexpected(bytes.error());
        return detail::DecodePayload(entry.kind, std::move(*bytes));
    } catch (const std::exception& e) {
        return std::unexpected(std::string("cannot unpack: ") + e.what());
    }
}

// Completes an open on the main thread, where the bundle object may be made.
template <class Wrap>
AssetBundle::OpenResult Finish(AssetBundleImage::OpenResult image, Wrap wrap) {
    if (!image) return std::unexpected(std::move(image.error()));
    return wrap(std::move(*image));
}

}  // namespace

// What a take decodes before its object is made: the asset's payload and, for a sprite
// decoded on the worker, its texture's payload too (the worker cannot see which assets
// the bundle holds already, so it decodes the texture in case).
struct AssetBundle::PreparedAsset {
    // Starts as an error, so a PreparedAsset that was never filled in makes Make report it and
    // answer nullptr.
    PayloadResult payload = std::unexpected(std::string("not decoded"));
    // Empty means no attempt was made, and SpriteTexture then takes the texture itself; a present
    // value may still hold a decode error.
    std::optional<PayloadResult> texture;
};

// The image must not be null, and m_image has to stay declared first, since the other two members
// are initialised through it. Slot i of m_loaded belongs to entries()[i] until Unload.
AssetBundle::AssetBundle(std::shared_ptr<const AssetBundleImage> image)
    : m_image(std::move(image)), m_loaded(m_image->entries().size()), m_scene(m_image->isScene()) {}

AssetBundle::~AssetBundle() = default;

std::shared_ptr<AssetBundle> AssetBundle::Wrap(std::shared_ptr<const AssetBundleImage> image) {
    // std::make_shared cannot reach the private constructor. Handing the object to a shared_ptr
    // also sets up weak_from_this, which LoadAssetAsync relies on.
    return std::shared_ptr<AssetBundle>(new AssetBundle(std::move(image)));
}

AssetBundle::OpenResult AssetBundle::LoadFromFile(const std::filesystem::path& path) {
    // Wrap is private, so it is passed as an argument to Finish, a free function that could not
    // name it.
    return Finish(OpenImageFile(path), Wrap);
}

AssetBundle::OpenResult AssetBundle::LoadFromMemory(Bytes bytes) {
    return Finish(OpenImageBytes(std::move(bytes)), Wrap);
}

Completion<AssetBundle::OpenResult> AssetBundle::LoadFromFileAsync(std::filesystem::path path) {
    Completion<OpenResult> done;
    if (!Engine::Exists()) {
        done.Complete(LoadFromFile(path));
        return done;
    }
    // The job may outlive this call, so it owns the path and its completion by value. The outer
    // lambda opens the image on the worker; the lambda it returns makes the bundle object on the
    // main thread.
    detail::AssetBundleWorker::ForCurrentEngine()->Run(
        [path = std::move(path), done]() mutable -> detail::AssetBundleWorker::MainThreadStep {
            auto image = OpenImageFile(path);
            return [done = std::move(done), image = std::move(image)]() mutable {
                done.Complete(Finish(std::move(image), Wrap));
            };
        });
    return done;
}

Completion<AssetBundle::OpenResult> AssetBundle::LoadFromMemoryAsync(Bytes bytes) {
    Completion<OpenResult> done;
    if (!Engine::Exists()) {
        done.Complete(LoadFromMemory(std::move(bytes)));
        return done;
    }
    detail::AssetBundleWorker::ForCurrentEngine()->Run(
        [bytes = std::move(bytes), done]() mutable -> detail::AssetBundleWorker::MainThreadStep {
            // The captured bytes are moved out here, so the job can run only once.
            auto image = OpenImageBytes(std::move(bytes));
            return [done = std::move(done), image = std::move(image)]() mutable {
                done.Complete(Finish(std::move(image), Wrap));
            };
        });
    return done;
}

// The names are copies and stay valid after Unload has dropped the image.
std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    if (!m_image) return names;
    names.reserve(m_image->entries().size());
    for (const auto& entry : m_image->entries()) names.emplace_back(entry.name);
    return names;
}

bool AssetBundle::Contains(std::string_view name) const { return m_image && m_image->Find(name) >= 0; }

std::shared_ptr<const Asset> AssetBundle::LoadAsset(std::string_view name) { return Take(name, nullptr); }

std::vector<std::shared_ptr<const Asset>> AssetBundle::LoadAllAssets() {
    std::vector<std::shared_ptr<const Asset>> assets;
    if (!m_image) {
        Console::Write(ConsoleKind::Error, "asset bundle: cannot take its assets: the bundle is unloaded");
        return assets;
    }
    assets.reserve(m_image->entries().size());
    for (const auto& entry : m_image->entries()) {
        // Failed entries are skipped, so positions need not match the table: three entries with
        // one failure give two assets. A sprite takes its texture along, and the texture's own
        // turn then finds the same object in its slot.
        if (auto asset = Take(entry.name, nullptr)) assets.push_back(std::move(asset));
    }
    return assets;
}

Completion<std::shared_ptr<const Asset>> AssetBundle::LoadAssetAsync(std::string name) {
    Completion<std::shared_ptr<const Asset>> done;
    // -1 covers an unloaded bundle as well as a missing name. Testing it before the slot matters
    // because m_loaded is empty after Unload; LoadAsset then writes the fitting error line.
    std::ptrdiff_t index = m_image ? m_image->Find(name) : -1;
    // Whatever needs no decoding (a refusal, an asset taken before) answers at once.
    if (index < 0 || m_loaded[static_cast<std::size_t>(index)] || !Engine::Exists()) {
        done.Complete(LoadAsset(name));
        return done;
    }
    // The job shares the image, so an Unload meanwhile cannot pull the data from under it, but it
    // holds the bundle weakly, so a pending load does not keep a dropped bundle alive.
    detail::AssetBundleWorker::ForCurrentEngine()->Run([image = m_image, index = static_cast<std::size_t>(index),
                                                        bundle = weak_from_this(),
                                                        done]() mutable -> detail::AssetBundleWorker::MainThreadStep {
        PreparedAsset prepared;
        prepared.payload = Decode(*image, index);
        if (prepared.payload && std::holds_alternative<SpriteData>(*prepared.payload)) {
            // A missing or wrongly typed texture is not reported here: prepared.texture stays
            // empty, and SpriteTexture repeats the lookup on the main thread, where Make writes
            // the error.
            auto texture = image->Find(std::get<SpriteData>(*prepared.payload).texture);
            if (texture >= 0 && image->entries()[static_cast<std::size_t>(texture)].kind == AssetKind::Texture) {
                prepared.texture = Decode(*image, static_cast<std::size_t>(texture));
            }
        }
        // The returned step does not carry the image, so it takes its own copy of the name for the
        // error line.
        std::string name(image->entries()[index].name);
        return [bundle = std::move(bundle), done = std::move(done), index, name = std::move(name),
                prepared = std::move(prepared)]() mutable {
            auto owner = bundle.lock();
            if (!owner) {
                Error(name, "the bundle was released before the asset was taken");
                // Completing with nullptr matters even with the bundle gone, since a task may be
                // waiting on the result.
                done.Complete(nullptr);
                return;
            }
            done.Complete(owner->TakePrepared(name, index, prepared));
        };
    });
    return done;
}

// A second call does nothing, so Unload(true) after Unload(false) no longer marks the assets taken
// earlier.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (!m_image) return;
    if (unloadAllLoadedObjects) {
        // Must come before the slots are cleared, as they are the bundle's only way to reach its
        // assets.
        for (const auto& asset : m_loaded) {
            if (asset) asset->MarkUnloaded();
        }
    }
    m_loaded.clear();
    m_loaded.shrink_to_fit();
    // Jobs still running hold their own reference, so the image itself goes away only with the
    // last of them.
    m_image.reset();
    MarkDestroyed();
}

std::shared_ptr<const Asset> AssetBundle::Take(std::string_view name, PreparedAsset* prepared) {
    if (!m_image) {
        Error(name, "cannot take it: the bundle is unloaded");
        return nullptr;
    }
    std::ptrdiff_t found = m_image->Find(name);
    if (found < 0) {
        Error(name, "the bundle holds no asset of that name");
        return nullptr;
    }
    auto index = static_cast<std::size_t>(found);
    // Checked before decoding, so a repeated take costs no unpacking and answers the same object.
    if (m_loaded[index]) return m_loaded[index];
    PreparedAsset decoded;
    if (!prepared) {
        // Only the entry's own payload is decoded; for a sprite, the texture is left to
        // SpriteTexture, which may find it cached.
        decoded.payload = Decode(*m_image, index);
        prepared = &decoded;
    }
    return Make(index, *prepared);
}

// The index found when the job started still fits, because m_image is never replaced, only reset.
std::shared_ptr<const Asset> AssetBundle::TakePrepared(std::string_view name, std::size_t index,
                                                       PreparedAsset& prepared) {
    if (!m_image) {
        Error(name, "cannot take it: the bundle was unloaded while it was loading");
        return nullptr;
    }
    // Another take may have filled the slot while the job ran. The prepared payload is then
    // dropped, which keeps one object per entry.
    if (m_loaded[index]) return m_loaded[index];
    return Make(index, prepared);
}

// Needs a loaded image. Tries the cached texture first, then the worker's payload, then a fresh
// take. The kind check up front is what justifies the static cast at the end.
std::shared_ptr<const TextureAsset> AssetBundle::SpriteTexture(std::string_view name, PreparedAsset& prepared) {
    std::ptrdiff_t found = m_image->Find(name);
    if (found < 0 || m_image->entries()[static_cast<std::size_t>(found)].kind != AssetKind::Texture) return nullptr;
    auto index = static_cast<std::size_t>(found);
    std::shared_ptr<const Asset> texture = m_loaded[index];
    if (!texture && prepared.texture) {
        PreparedAsset decoded{std::move(*prepared.texture), std::nullopt};
        // The payload has been moved from, so it is cleared to keep it from being used twice.
        prepared.texture.reset();
        // Fills the texture's own slot, so later sprites share it. The recursion ends here, since
        // Make's texture case never comes back to SpriteTexture.
        texture = Make(index, decoded);
    } else if (!texture) {
        texture = Take(name, nullptr);
    }
    return std::static_pointer_cast<const TextureAsset>(std::move(texture));
}

// Consumes the payload, whose variant alternative must match the entry's kind, or std::get throws.
// On failure the slot stays empty, so the next take tries again and writes its error line again.
std::shared_ptr<const Asset> AssetBundle::Make(std::size_t index, PreparedAsset& prepared) {
    const auto& entry = m_image->entries()[index];
    std::string name(entry.name);
    if (!prepared.payload) {
        Error(name, "does not decode: " + prepared.payload.error());
        return nullptr;
    }
    AssetPayload& payload = *prepared.payload;
    std::shared_ptr<const Asset> asset;
    switch (entry.kind) {
        case AssetKind::Text:
        case AssetKind::Bytes:
            asset = std::make_shared<TextAsset>(std::move(name), entry.kind, std::move(std::get<Bytes>(payload)));
            break;
        case AssetKind::Font:
            asset = std::make_shared<FontAsset>(std::move(name), std::move(std::get<Bytes>(payload)));
            break;
        case AssetKind::Template:
            asset = std::make_shared<TemplateAsset>(std::move(name), std::move(std::get<std::string>(payload)));
            break;
        case AssetKind::Texture:
            asset = std::make_shared<TextureAsset>(std::move(name), std::move(std::get<Texture2D>(payload)));
            break;
        case AssetKind::Sprite: {
            auto& sprite = std::get<SpriteData>(payload);
            auto texture = SpriteTexture(sprite.texture, prepared);
            if (!texture) {
                Error(name, "its texture \"" + sprite.texture + "\" is not a texture of this bundle that decodes");
                return nullptr;
            }
            // The rect can be judged only once the texture's size is known: one starting at x 48
            // and 32 wide ends at 80, outside a texture 64 pixels wide. A texture taken for a
            // sprite that fails here stays cached.
            if (auto fits = detail::CheckSpriteOnTexture(sprite, texture->width(), texture->height()); !fits) {
                Error(name, "does not decode: " + fits.error());
                return nullptr;
            }
            // The name is moved only now because the error lines above still use it.
            asset = std::make_shared<SpriteAsset>(std::move(name), std::move(sprite), std::move(texture));
            break;
        }
        case AssetKind::Material:
            asset = std::make_shared<MaterialAsset>(std::move(name), std::move(std::get<MaterialData>(payload)));
            break;
        case AssetKind::Shader:
            asset = std::make_shared<ShaderAsset>(std::move(name), std::move(std::get<ShaderData>(payload)));
            break;
        case AssetKind::Manifest:
            asset = std::make_shared<AssetBundleManifest>(std::move(name), std::move(std::get<ManifestData>(payload)));
            break;
    }
    m_loaded[index] = asset;
    return asset;
}

// The mismatched asset stays in its slot, so asking again with the right type needs no second
// decode.
void AssetBundle::ReportTypeMismatch(const Asset& asset, std::string_view wanted) const {
    Error(asset.name(), "is a " + std::string(ToString(asset.kind())) + " asset, not a " + std::string(wanted));
}

}  // namespace moon
