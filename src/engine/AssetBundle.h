#pragma once
// An opened asset bundle: our own container of named assets (AssetBundleBuilder writes
// it; layout in detail/AssetBundleFormat.h). Opening reads only the header and the
// table of contents (a file is memory-mapped, bytes in memory are taken over); taking
// an asset decompresses just that asset and makes its object, which the bundle caches,
// so taking it again answers the same shared object.
//
// A bundle is outside input: opening a truncated, corrupt or hostile file answers the
// reason and no bundle; taking an asset whose payload does not decode for its kind
// writes an error line to the Console and answers nullptr. Nothing a file says is
// believed before it is checked, and nothing is allocated that the file cannot back.
//
// Opening and taking come synchronously or as a Completion a task awaits. The
// asynchronous forms do their reading, checking and decompressing on the engine's bundle
// worker thread and complete on the main thread inside a later Engine::Step; without a
// running Engine they complete at once, before they return.
//
//   auto opened = co_await AssetBundle::LoadFromFileAsync(path);
//   if (!opened) { Report(opened.error()); co_return; }
//   auto bundle = *opened;
//   auto logo = co_await bundle->LoadAssetAsync("ui/logo");
//
// Unload(true) marks every asset taken from the bundle destroyed, so Handle<T>s on them
// answer nullptr (shared_ptr holders keep valid memory); Unload(false) leaves taken
// assets alive for as long as they are held. Either way the bundle lets go of its file
// and answers nothing from then on, and a Handle on the bundle itself answers nullptr.
// Dropping the last reference to a bundle unloads it without its assets.
//
// Main thread only (the worker's jobs never touch the bundle object).

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Asset.h"
#include "engine/Bytes.h"
#include "engine/Completion.h"
#include "engine/Object.h"

namespace moon {

namespace detail {
class AssetBundleImage;
}

class AssetBundle final : public Object, public std::enable_shared_from_this<AssetBundle> {
public:
    using OpenResult = std::expected<std::shared_ptr<AssetBundle>, std::string>;

    [[nodiscard]] static OpenResult LoadFromFile(const std::filesystem::path& path);
    [[nodiscard]] static OpenResult LoadFromMemory(Bytes bytes);
    [[nodiscard]] static Completion<OpenResult> LoadFromFileAsync(std::filesystem::path path);
    [[nodiscard]] static Completion<OpenResult> LoadFromMemoryAsync(Bytes bytes);

    ~AssetBundle() override;
    AssetBundle(const AssetBundle&) = delete;
    AssetBundle& operator=(const AssetBundle&) = delete;

    [[nodiscard]] bool isScene() const { return m_scene; }
    [[nodiscard]] bool unloaded() const { return m_image == nullptr; }
    // Sorted by name (byte order); empty once unloaded.
    [[nodiscard]] std::vector<std::string> GetAllAssetNames() const;
    [[nodiscard]] bool Contains(std::string_view name) const;

    // The asset of that name, or nullptr with an error line (no such asset, unloaded
    // bundle, payload that does not decode).
    [[nodiscard]] std::shared_ptr<const Asset> LoadAsset(std::string_view name);
    // The same, also nullptr with an error line when the asset is not a T.
    template <class T>
    [[nodiscard]] std::shared_ptr<const T> LoadAsset(std::string_view name);
    // Every asset that decodes, in name order; each one that does not has its error line.
    [[nodiscard]] std::vector<std::shared_ptr<const Asset>> LoadAllAssets();
    // LoadAsset with the decompressing on the worker. An asset already taken completes at once.
    [[nodiscard]] Completion<std::shared_ptr<const Asset>> LoadAssetAsync(std::string name);

    void Unload(bool unloadAllLoadedObjects);

private:
    struct PreparedAsset;

    explicit AssetBundle(std::shared_ptr<const detail::AssetBundleImage> image);
    [[nodiscard]] static std::shared_ptr<AssetBundle> Wrap(std::shared_ptr<const detail::AssetBundleImage> image);
    [[nodiscard]] std::shared_ptr<const Asset> Take(std::string_view name, PreparedAsset* prepared);
    [[nodiscard]] std::shared_ptr<const Asset> Make(std::size_t index, PreparedAsset& prepared);
    [[nodiscard]] std::shared_ptr<const TextureAsset> SpriteTexture(std::string_view name, PreparedAsset& prepared);
    [[nodiscard]] std::shared_ptr<const Asset> TakePrepared(std::string_view name, std::size_t index,
                                                            PreparedAsset& prepared);
    void ReportTypeMismatch(const Asset& asset, std::string_view wanted) const;

    std::shared_ptr<const detail::AssetBundleImage> m_image;
    // One slot per TOC entry: the assets taken so far.
    std::vector<std::shared_ptr<const Asset>> m_loaded;
    bool m_scene = false;
};

template <class T>
std::shared_ptr<const T> AssetBundle::LoadAsset(std::string_view name) {
    auto asset = LoadAsset(name);
    if (!asset) return nullptr;
    auto typed = std::dynamic_pointer_cast<const T>(asset);
    if (!typed) ReportTypeMismatch(*asset, T::TYPE_NAME);
    return typed;
}

}  // namespace moon
