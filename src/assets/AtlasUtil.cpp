/*
 * Serves sprites out of per-atlas dictionaries kept in the static _atlasDic and fills a dictionary
 * from its loaded bundle when the atlas is first wanted. SetSprite and SetSpriteRenderer share
 * SetFromAtlas, which applies the sprite at once when the atlas is registered and otherwise goes
 * through PreloadAtlas and runs again from the load callback. PreloadAtlas puts LoadAtlas ahead of
 * the caller's callback, so a successful load is registered before that callback looks. GetSprite
 * and GetSpriteDic look up without starting a load.
 */
#include "assets/AtlasUtil.h"

#include "assets/AssetHolders.h"
#include "assets/ResourceManager.h"
#include "common/Log.h"
#include "engine/ui/Image.h"

namespace moon {

namespace {

constexpr int KeepBundleOpen = 1;

// Puts the atlas's sprite on `target` once the atlas is registered, loading it first
// when needed. The rerun after the load checks the target again, since it may have gone
// meanwhile; an atlas that did not register ends the request.
template <class Target, class Apply>
void SetFromAtlas(Handle<Target> target, const std::string& atlasName, const std::string& spriteName,
                  const Apply& apply) {
    if (!target) {
        Log::Error("图片被删除");
        return;
    }
    const AtlasUtil::SpriteDic* sprites = AtlasUtil::GetSpriteDic(atlasName);
    if (!sprites) {
        // Everything is captured by value: the two names arrive as references that may be gone
        // when the load answers, and the handle can be tested again then.
        auto again = [target, atlasName, spriteName, apply](const LoadedObject&, const std::optional<std::string>&) {
            // Without this test a failed load would lead SetFromAtlas back to the missing
            // dictionary and start another load.
            if (AtlasUtil::GetSpriteDic(atlasName)) SetFromAtlas(target, atlasName, spriteName, apply);
        };
        AtlasUtil::PreloadAtlas(atlasName, LoadAssetFinish(again));
        return;
    }
    if (auto sprite = sprites->find(spriteName); sprite != sprites->end()) apply(*target, sprite->second);
}

}  // namespace

std::string AtlasUtil::AtlasPath(std::string_view atlasName) {
    std::string name(atlasName);
    return "lib/atlas/" + name + "/" + name + std::string(ResourceManager::AtlasPrefabName) +
           std::string(ResourceManager::ABExtension);
}

void AtlasUtil::SetSprite(Handle<Image> image, const std::string& atlasName, const std::string& spriteName,
                          bool nativeSize) {
    SetFromAtlas(image, atlasName, spriteName, [nativeSize](Image& target, const auto& sprite) {
        target.sprite = sprite;
        if (nativeSize) target.SetNativeSize();
    });
}

void AtlasUtil::SetSpriteRenderer(Handle<SpriteRenderer> renderer, const std::string& atlasName,
                                  const std::string& spriteName) {
    SetFromAtlas(renderer, atlasName, spriteName,
                 [](SpriteRenderer& target, const auto& sprite) { target.sprite = sprite; });
}

void AtlasUtil::PreloadAtlas(const std::string& atlasName, LoadAssetFinish callBack) {
    LoadAssetFinish registerFirst([atlasName](const LoadedObject& object, const std::optional<std::string>&) {
        LoadAtlas(object, atlasName);
    });
    // Combined calls run in the order they were added, so LoadAtlas has to be in the list before
    // the caller's callback is appended. An empty callBack adds nothing.
    registerFirst.Add(callBack);
    ResourceManager::Instance()->LoadAsset(AtlasPath(atlasName), std::move(registerFirst), KeepBundleOpen);
}

void AtlasUtil::LoadAtlas(const LoadedObject& object, const std::string& atlasName) {
    if (_atlasDic.contains(atlasName)) return;
    std::string templateName = atlasName + std::string(ResourceManager::AtlasPrefabName);
    // A failed load arrives with neither bundle nor asset; `found` is then null, the cast gives
    // null, and the error below is logged.
    std::shared_ptr<const Asset> found = object.bundle ? object.bundle->LoadAsset(templateName) : object.asset;
    auto atlas = std::dynamic_pointer_cast<const TemplateAsset>(found);
    if (!atlas) {
        Log::Error("atlas " + atlasName + ": no template " + templateName + " could be loaded");
        return;
    }
    // The sprites live in the atlas's own bundle, which may not be registered as loaded
    // yet while its load is still answering.
    std::string bundlePath = AtlasPath(atlasName);
    auto sprites = HeldByRoot(*atlas, "AtlasInfos.spts", [&](std::string_view bundle, std::string_view name) {
        if (bundle == bundlePath && object.bundle) return object.bundle->LoadAsset(name);
        ResourceManager* manager = ResourceManager::Instance();
        return manager ? manager->LoadedAssetOf(bundle, name) : nullptr;
    });
    // Returning before _atlasDic is touched leaves the atlas unregistered, so a later request can
    // load it again.
    if (!sprites) {
        Log::Error("atlas " + atlasName + ": " + sprites.error());
        return;
    }
    // This creates the entry even when the sprite list is empty, and from then on the atlas counts
    // as registered until Reset.
    SpriteDic& dic = _atlasDic[atlasName];
    for (const auto& held : *sprites) {
        // A later sprite of the same name replaces an earlier one.
        if (auto sprite = std::dynamic_pointer_cast<const SpriteAsset>(held)) dic[sprite->name()] = sprite;
    }
}

std::shared_ptr<const SpriteAsset> AtlasUtil::GetSprite(const std::string& atlasName, const std::string& spriteName) {
    const SpriteDic* sprites = GetSpriteDic(atlasName);
    if (!sprites) return nullptr;
    auto sprite = sprites->find(spriteName);
    return sprite == sprites->end() ? nullptr : sprite->second;
}

// The pointer survives the adding of other atlases, because unordered_map does not move its
// elements when it grows. Reset destroys the dictionaries, so look the pointer up again rather
// than storing it.
const AtlasUtil::SpriteDic* AtlasUtil::GetSpriteDic(const std::string& atlasName) {
    auto atlas = _atlasDic.find(atlasName);
    return atlas == _atlasDic.end() ? nullptr : &atlas->second;
}

}  // namespace moon
