#pragma once
// What the scripts reach of the asset manager and its bundles: moon.ResourceManager
// (moon.ResourceManager.Instance, the loads, uses and unloading, the progress sets, the
// indexes and tables), moon.LoadResourceInfo, moon.AssetBundle, and the asset kinds
// (moon.TextAsset, moon.TextureAsset, moon.SpriteAsset, moon.FontAsset,
// moon.MaterialAsset, moon.ShaderAsset, moon.TemplateAsset, moon.AssetBundleManifest).
// A load-finished callback is a Lua function taking (object, path); the object is an
// asset, a bundle or nil. A template builds its objects with template:Instantiate(parent).
// moon.AtlasUtil sets sprites by atlas and sprite name on moon.Image and
// moon.SpriteRenderer components, loading the atlas first when needed; moon.CommonUtil
// caches shaders, holds the game fonts and removes files inside the data directory;
// moon.GrayUtil greys out moon.Graphic elements with a shared moon.Material.
// A binder for LuaEnv::AddBinder.

namespace moon {

class LuaEnv;

void BindAssets(LuaEnv& env);

}  // namespace moon
