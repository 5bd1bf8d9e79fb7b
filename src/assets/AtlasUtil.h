#pragma once
// Sprite atlases by name. The atlas A is the bundle "lib/atlas/A/A_atlas.ab", kept open
// once loaded; its template "A_atlas" lists the atlas's sprites (AtlasInfos). Setting a
// sprite by atlas and sprite name loads the atlas first when it is not registered yet;
// the image may be gone by the time it arrives, so it is held by a handle. An atlas
// that cannot be loaded or read is logged, and the request that wanted it ends there
// rather than asking again. Main thread.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "assets/LoadAssetFinish.h"
#include "engine/Asset.h"
#include "engine/Object.h"

namespace moon {

class Image;
class SpriteRenderer;

class AtlasUtil {
public:
    using SpriteDic = std::unordered_map<std::string, std::shared_ptr<const SpriteAsset>>;

    // Atlas name -> its sprites by name.
    static inline std::unordered_map<std::string, SpriteDic> _atlasDic;

    // "lib/atlas/{0}/{0}_atlas.ab".
    [[nodiscard]] static std::string AtlasPath(std::string_view atlasName);

    // Puts the atlas's sprite on the image (and, with `nativeSize`, sizes the image to
    // it); a sprite the atlas lacks changes nothing.
    static void SetSprite(Handle<Image> image, const std::string& atlasName, const std::string& spriteName,
                          bool nativeSize);
    static void SetSpriteRenderer(Handle<SpriteRenderer> renderer, const std::string& atlasName,
                                  const std::string& spriteName);
    // Loads and registers the atlas, then calls `callBack` with the loader's answer.
    static void PreloadAtlas(const std::string& atlasName, LoadAssetFinish callBack);
    // Registers the atlas from its loaded bundle (or its template); nothing when it is
    // registered already.
    static void LoadAtlas(const LoadedObject& object, const std::string& atlasName);

    [[nodiscard]] static std::shared_ptr<const SpriteAsset> GetSprite(const std::string& atlasName,
                                                                      const std::string& spriteName);
    [[nodiscard]] static const SpriteDic* GetSpriteDic(const std::string& atlasName);

    static void Reset() { _atlasDic.clear(); }
};

}  // namespace moon
