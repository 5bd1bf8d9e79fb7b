/*
 * Registers the classes through which Lua scripts use the asset manager, its bundles, the asset
 * kinds and the atlas, shader, font and graying helpers. BindAssets is the entry point: it runs
 * the four group binders, then binds XiaInfo, LoadResourceInfo and ResourceManager itself. Between
 * the two sides stand small free functions that convert Lua callbacks with FromLua, fill in
 * optional arguments, return out-parameters as extra results and reduce tables to what scripts
 * need. Members whose signature already fits are bound directly. Nothing is stored here: the
 * getters read the manager and the helper classes at each call.
 */
#include "assets/AssetBindings.h"

#include <map>
#include <stdexcept>

#include "assets/AssetLuaValues.h"
#include "assets/AtlasUtil.h"
#include "assets/CommonUtil.h"
#include "assets/GrayUtil.h"
#include "assets/ResourceManager.h"
#include "engine/Material.h"
#include "engine/Physics.h"
#include "engine/Resources.h"
#include "engine/SceneObject.h"
#include "engine/TemplateInstantiate.h"
#include "engine/ui/Image.h"
#include "lua/LuaClass.h"

namespace moon {

namespace {

// The pattern of the wrappers below: the bound object comes first, so a free function can serve as
// a Lua method, and FromLua turns the script's function into the callback type the manager takes.
void GetStreamTxt(ResourceManager& m, const std::string& path, const LuaHttpFinish& callBack) {
    m.GetStreamTxt(path, FromLua(callBack));
}
// type stays a plain int all the way through; nothing here checks its range.
void LoadHttpAsset(ResourceManager& m, const std::string& path, int type, const LuaHttpFinish& callBack) {
    m.LoadHttpAsset(path, type, FromLua(callBack));
}
void LoadHttpAssetNotLog(ResourceManager& m, const std::string& path, int type, const LuaHttpFinish& callBack) {
    m.LoadHttpAssetNotLog(path, type, FromLua(callBack));
}
void LoadHttpAssetByWWW(ResourceManager& m, const std::string& path, int type, const LuaHttpFinish& callBack) {
    m.LoadHttpAssetByWWW(path, type, FromLua(callBack));
}
void LoadKeyFile(ResourceManager& m, const std::string& path, int type, bool isBakHost, const LuaHttpFinish& callBack) {
    m.LoadKeyFile(path, type, isBakHost, FromLua(callBack));
}
// This callback is a LuaTextFinish, not the LuaHttpFinish of the loaders above, so the parameter
// type decides which conversion FromLua makes.
void GetBankPath(ResourceManager& m, const std::string& path, const LuaTextFinish& callBack) {
    m.GetBankPath(path, FromLua(callBack));
}
void FormPost(ResourceManager& m, const std::string& url, const std::map<std::string, std::string>& form,
              const LuaTextFinish& callBack) {
    // The iterator pair builds the container FormPost takes from the map's entries. The map holds
    // one value per field name and is walked in name order: b=2, a=1 is handed over as a, then b.
    m.FormPost(url, {form.begin(), form.end()}, FromLua(callBack));
}
// The span only views the bytes, so they must stay valid for the whole call; the manager's bool
// goes back to the script unchanged.
bool WriteOutFile(ResourceManager& m, const std::string& path, std::span<const std::uint8_t> bytes) {
    return m.WriteOutFile(path, bytes);
}

// A plain pointer, so asking for the instance gives the script no ownership of the manager.
ResourceManager* Instance() { return ResourceManager::Instance(); }

void LoadAsset(ResourceManager& m, const std::string& path, const LuaLoadFinish& callBack, int type) {
    m.LoadAsset(path, FromLua(callBack), type);
}
void LoadMultAssets(ResourceManager& m, const std::vector<std::string>& paths, const LuaLoadFinish& callBack,
                    int type, std::optional<bool> returnBackPer) {
    // A script may leave out returnBackPer, which then counts as false.
    m.LoadMultAssets(paths, FromLua(callBack), type, returnBackPer.value_or(false));
}
// The object arrives by value and is moved on, so the wrapper adds no second copy of the
// reference.
void MualAddAsset(ResourceManager& m, const std::string& path, LoadedObject object, int type) {
    m.MualAddAsset(path, std::move(object), type);
}
LoadedObject LoadExistsAsset(ResourceManager& m, const std::string& path, std::optional<bool> showError) {
    // Here the omitted flag means true, the opposite of LoadMultAssets: a script has to pass false
    // explicitly to turn showError off.
    return m.LoadExistsAsset(path, showError.value_or(true));
}
// The path and, as the second result, whether it is packed with the application.
std::tuple<std::string, bool> GetPath(std::string_view fileName) {
    // GetPath reports through this reference parameter, so the call has to finish before the tuple
    // is built. Starting at false gives the second result a defined value in any case.
    bool isLocal = false;
    std::string path = ResourceManager::GetPath(fileName, isLocal);
    return {path, isLocal};
}
// The names of the bundles loading and of the requests waiting, as sets.
template <class Table>
std::map<std::string, bool> KeysOf(const Table& table) {
    // The values are dropped and replaced by true, so a script can test a name by indexing:
    // entries a and b become {a = true, b = true}, and any other name gives nil. The result is a
    // new map, so a script that changes it does not touch the manager's table.
    std::map<std::string, bool> keys;
    for (const auto& [key, value] : table) keys.emplace(key, true);
    return keys;
}
// The set is rebuilt at each read. A script that keeps the result holds a snapshot and must read
// the property again to see loads that started or ended since.
std::map<std::string, bool> Loading(const ResourceManager& m) { return KeysOf(m.loadingDic); }
std::map<std::string, bool> Waiting(const ResourceManager& m) { return KeysOf(m.LoadWaitingDic); }
// Unlike the two above, this passes the table itself by reference with its values, so no copy is
// made at this point.
const std::unordered_map<std::string, LoadedObject>& Loaded(const ResourceManager& m) { return m.haveLoadDic; }
// The three indexes are static members of the manager, so these getters take no object and are
// bound as static properties that work without an instance.
const ResourceManager::Index& AppFiles() { return ResourceManager::appFileDic; }
const ResourceManager::Index& SdFiles() { return ResourceManager::sdFileDic; }
const ResourceManager::Index& ServerFiles() { return ResourceManager::serverFileDic; }
int CurrentLoads() { return ResourceManager::currentLoadNum; }

std::shared_ptr<const Asset> BundleAsset(AssetBundle& bundle, std::string_view name) { return bundle.LoadAsset(name); }

// The template's objects under `parent` (nil: a root), their asset references taken from
// the bundles the asset manager has loaded; a template that does not build is a Lua error.
SceneObject& InstantiateTemplate(const TemplateAsset& asset, Transform* parent) {
    // The resolver captures a Handle, not the raw pointer, and asks it again for every reference.
    // When there is no manager to be had, the reference resolves to null instead of being looked
    // up through a null pointer.
    Handle<ResourceManager> manager(ResourceManager::Instance());
    auto made = Instantiate(asset, parent, [manager](std::string_view bundle, std::string_view name) {
        ResourceManager* assets = manager.get();
        return assets ? assets->LoadedAssetOf(bundle, name) : nullptr;
    });
    // The error text has to be thrown before the result is read, because made holds an object only
    // on success. What is returned then is a reference to the built object, not ownership of it.
    if (!made) throw std::runtime_error(made.error());
    return made->get();
}
// The atlas utilities.
void SetSprite(Image* image, const std::string& atlas, const std::string& sprite, std::optional<bool> nativeSize) {
    // An omitted nativeSize counts as false.
    AtlasUtil::SetSprite(image, atlas, sprite, nativeSize.value_or(false));
}
void SetSpriteRenderer(SpriteRenderer* renderer, const std::string& atlas, const std::string& sprite) {
    AtlasUtil::SetSpriteRenderer(renderer, atlas, sprite);
}
void PreloadAtlas(const std::string& atlas, const LuaLoadFinish& callBack) {
    AtlasUtil::PreloadAtlas(atlas, FromLua(callBack));
}
std::optional<AtlasUtil::SpriteDic> GetSpriteDic(const std::string& atlas) {
    const AtlasUtil::SpriteDic* sprites = AtlasUtil::GetSpriteDic(atlas);
    // A null pointer becomes an empty optional, which keeps an atlas without a dictionary apart
    // from one whose dictionary is empty. Otherwise the whole dictionary is copied on each call,
    // so a script that needs many sprites does better to keep the result than to ask again.
    return sprites ? std::optional(*sprites) : std::nullopt;
}

// SetSprite, SetSpriteRenderer, PreloadAtlas and GetSpriteDic are the wrappers above; LoadAtlas
// and GetSprite go straight to AtlasUtil, so a change of their signatures there changes what
// scripts must pass.
void BindAtlases(LuaEnv& env) {
    LuaClass<AtlasUtil>(env, "AtlasUtil")
        .Static<&SetSprite>("SetSprite")
        .Static<&SetSpriteRenderer>("SetSpriteRenderer")
        .Static<&PreloadAtlas>("PreloadAtlas")
        .Static<&AtlasUtil::LoadAtlas>("LoadAtlas")
        .Static<&AtlasUtil::GetSprite>("GetSprite")
        .Static<&GetSpriteDic>("GetSpriteDic");
}

// Graying a scene object's tree, or a button's (any component's) object.
void GrayObject(SceneObject& object, bool gray, bool clickable) { GrayUtil::Gray(object, gray, clickable); }
// Goes through the object that owns the component, so passing a button grays the same tree as
// passing its scene object.
void GrayComponent(Component& component, bool gray, bool clickable) {
    GrayUtil::Gray(component.sceneObject(), gray, clickable);
}
// StaticProperty is given a getter function, so the constant is wrapped in one; the path getters
// for CommonUtil follow the same form.
std::string_view GrayShaderPath() { return GrayUtil::GrayShaderPath; }

// Two C++ functions share the Lua name Gray, one taking a scene object and one a component, so the
// first argument decides which one fits.
void BindGrayUtil(LuaEnv& env) {
    LuaClass<GrayUtil>(env, "GrayUtil")
        .StaticProperty<&GrayShaderPath>("GrayShaderPath")
        .Static<&GrayUtil::GrayOne>("GrayOne")
        .Static<&GrayObject, &GrayComponent>("Gray");
}

std::tuple<BoxCollider*, float> AddBoxCollider(SceneObject& object, float height) {
    // The height comes back through this variable and becomes the script's second result. It
    // starts at -1, so a call that leaves it alone returns the collider and -1.
    float meshHeight = -1;
    BoxCollider& collider = CommonUtil::AddBoxCollider(object, height, meshHeight);
    return {&collider, meshHeight};
}

std::string_view GameFontPath() { return CommonUtil::GameFontPath; }
std::string_view FontPrefabPath() { return CommonUtil::FontPrefabPath; }
std::string_view ParticleAddPath() { return CommonUtil::ParticleAddPath; }
std::string_view ParticleAlphaBlendPath() { return CommonUtil::ParticleAlphaBlendPath; }
// Read at every access and returned as a shared pointer, so a script sees a replaced font at its
// next read, while a font it already holds stays alive.
std::shared_ptr<const FontAsset> GameFont() { return CommonUtil::GameFont; }

// AddBoxCollider is the local wrapper, since CommonUtil's own version gives the mesh height
// through a parameter; the other functions are bound as they are.
void BindCommonUtil(LuaEnv& env) {
    LuaClass<CommonUtil>(env, "CommonUtil")
        .StaticProperty<&GameFontPath>("GameFontPath")
        .StaticProperty<&FontPrefabPath>("FontPrefabPath")
        .StaticProperty<&ParticleAddPath>("ParticleAddPath")
        .StaticProperty<&ParticleAlphaBlendPath>("ParticleAlphaBlendPath")
        .StaticProperty<&GameFont>("GameFont")
        .Static<&CommonUtil::ChangeShaderPath>("ChangeShaderPath")
        .Static<&CommonUtil::GetShader>("GetShader")
        .Static<&CommonUtil::SetShader>("SetShader")
        .Static<&CommonUtil::AddShader>("AddShader")
        .Static<&CommonUtil::SetGameFont>("SetGameFont")
        .Static<&CommonUtil::GetFont>("GetFont")
        .Static<&AddBoxCollider>("AddBoxCollider")
        .Static<&CommonUtil::RemoveFile>("RemoveFile")
        .Static<&CommonUtil::RemoveDir>("RemoveDir")
        .Static<&CommonUtil::RemoveOut>("RemoveOut");
}

// Makes an owned string, so the result does not depend on how long the asset lives.
std::string Text(const TextAsset& asset) { return std::string(asset.text()); }
// Scripts get the kind as a number and compare it with the AssetKind table bound below, where
// Template is 8 for instance.
int KindOf(const Asset& asset) { return static_cast<int>(asset.kind()); }
std::shared_ptr<const Asset> LoadResource(std::string_view path) { return Resources::Load(path); }

// Asset carries name and kind, and the asset classes that follow name it as their base, so those
// two are bound once. Resources has no base: it only offers a static Load.
void BindAssetKinds(LuaEnv& env) {
    LuaClass<Asset>(env, "Asset")
        .Base<Object>()
        .Property<&Asset::name>("name")
        .Property<&KindOf>("kind");
    LuaClass<TextAsset>(env, "TextAsset").Base<Asset>().Property<&Text>("text").Property<&TextAsset::bytes>("bytes");
    // The package's built-in resources by name ("maps/town"); nil for a name it lacks.
    LuaClass<Resources>(env, "Resources").Static<&LoadResource>("Load");
    LuaClass<TextureAsset>(env, "TextureAsset")
        .Base<Asset>()
        .Property<&TextureAsset::width>("width")
        .Property<&TextureAsset::height>("height");
    LuaClass<SpriteAsset>(env, "SpriteAsset")
        .Base<Asset>()
        .Property<&SpriteAsset::textureName>("textureName")
        .Property<&SpriteAsset::pivot>("pivot");
    LuaClass<FontAsset>(env, "FontAsset").Base<Asset>().Property<&FontAsset::bytes>("bytes");
    LuaClass<MaterialAsset>(env, "MaterialAsset").Base<Asset>().Property<&MaterialAsset::shaderName>("shaderName");
    LuaClass<ShaderAsset>(env, "ShaderAsset")
        .Base<Asset>()
        .Property<&ShaderAsset::shaderName>("shaderName")
        .Property<&ShaderAsset::propertyNames>("propertyNames");
    // Instantiate is the wrapper above with the template as its first argument, so a failed build
    // reaches the script as an error rather than as a result to check.
    LuaClass<TemplateAsset>(env, "TemplateAsset")
        .Base<Asset>()
        .Property<&TemplateAsset::json>("json")
        .Method<&InstantiateTemplate>("Instantiate");
    LuaClass<AssetBundleManifest>(env, "AssetBundleManifest")
        .Base<Asset>()
        .Method<&AssetBundleManifest::GetAllAssetBundles>("GetAllAssetBundles")
        .Method<&AssetBundleManifest::GetDirectDependencies>("GetDirectDependencies")
        .Method<&AssetBundleManifest::GetAllDependencies>("GetAllDependencies");
    // A bundle is an Object but not an Asset, so the kind property above is not bound for it.
    // LoadAsset goes through the BundleAsset wrapper.
    LuaClass<AssetBundle>(env, "AssetBundle")
        .Base<Object>()
        .Property<&AssetBundle::isScene>("isScene")
        .Method<&AssetBundle::GetAllAssetNames>("GetAllAssetNames")
        .Method<&AssetBundle::Contains>("Contains")
        .Method<&BundleAsset>("LoadAsset")
        .Method<&AssetBundle::Unload>("Unload");
    // These numbers are written out by hand and have to match the C++ AssetKind values that KindOf
    // casts to int. A kind added or renumbered there needs the same change here, or scripts would
    // compare against the wrong number.
    LuaEnum(env, "AssetKind",
            {{"Text", 1}, {"Bytes", 2}, {"Texture", 3}, {"Sprite", 4}, {"Font", 5}, {"Material", 6}, {"Shader", 7},
             {"Template", 8}, {"Manifest", 9}});
}

}  // namespace

void BindAssets(LuaEnv& env) {
    BindAssetKinds(env);
    BindAtlases(env);
    BindCommonUtil(env);
    BindGrayUtil(env);
    // Bound with Field, which unlike ReadOnlyField lets scripts assign the counters as well as
    // read them.
    LuaClass<XiaInfo>(env, "XiaInfo")
        .Field<&XiaInfo::AllCount>("AllCount")
        .Field<&XiaInfo::CurrCount>("CurrCount")
        .Field<&XiaInfo::AllSize>("AllSize")
        .Field<&XiaInfo::CurrSize>("CurrSize");
    // Every member is read-only here: a script can inspect a load's record but cannot redirect it
    // by changing a path or type.
    LuaClass<LoadResourceInfo>(env, "LoadResourceInfo")
        .ReadOnlyField<&LoadResourceInfo::bundlePath>("bundlePath")
        .ReadOnlyField<&LoadResourceInfo::loadPath>("loadPath")
        .ReadOnlyField<&LoadResourceInfo::orialPath>("orialPath")
        .ReadOnlyField<&LoadResourceInfo::name>("name")
        .ReadOnlyField<&LoadResourceInfo::type>("type")
        .ReadOnlyField<&LoadResourceInfo::needCRC>("needCRC")
        .ReadOnlyField<&LoadResourceInfo::isLocal>("isLocal");
    // Unqualified names such as &LoadAsset and &GetPath mean the wrappers in this file; those with
    // ResourceManager:: are the manager's own members. haveLoadDic, loadingDic and LoadWaitingDic
    // go through getters, while LoadWaitingList, corePackList, makePriorityList, IsReadFromAB,
    // ResourceInfos and updateInfo are plain fields that scripts can write. When a manager
    // function gains a callback, an optional flag or an out-parameter, give it a wrapper above and
    // bind that instead.
    LuaClass<ResourceManager>(env, "ResourceManager")
        .Base<Component>()
        .Instance<&Instance>()
        .Method<&LoadAsset>("LoadAsset")
        .Method<&LoadMultAssets>("LoadMultAssets")
        .Method<&LoadExistsAsset>("LoadExistsAsset")
        .Method<&MualAddAsset>("MualAddAsset")
        .Method<&ResourceManager::RemoveAsset>("RemoveAsset")
        .Method<&ResourceManager::UnloadAsset>("UnloadAsset")
        .Method<&ResourceManager::UnloadAsset1>("UnloadAsset1")
        .Method<&ResourceManager::ClearLuaCallBack>("ClearLuaCallBack")
        .Method<&ResourceManager::InitProgressPaths>("InitProgressPaths")
        .Method<&ResourceManager::GetCurrProgress>("GetCurrProgress")
        .Method<&ResourceManager::TestScene98>("TestScene98")
        .Field<&ResourceManager::ResourceInfos>("ResourceInfos")
        .Property<&Loaded>("haveLoadDic")
        .Property<&Loading>("loadingDic")
        .Property<&Waiting>("LoadWaitingDic")
        .Field<&ResourceManager::LoadWaitingList>("LoadWaitingList")
        .Field<&ResourceManager::corePackList>("corePackList")
        .Field<&ResourceManager::makePriorityList>("makePriorityList")
        .Field<&ResourceManager::IsReadFromAB>("IsReadFromAB")
        .ReadOnlyField<&ResourceManager::loadLua>("loadLua")
        .ReadOnlyField<&ResourceManager::loadCommon>("loadCommon")
        .Static<&ResourceManager::ContainAsset>("ContainAsset")
        .Static<&ResourceManager::ChangeHttpPath>("ChangeHttpPath")
        .Static<&GetPath>("GetPath")
        .Static<&ResourceManager::GetTimeOut>("GetTimeOut")
        .Static<&ResourceManager::GetTargetNumber>("GetTargetNumber")
        .StaticProperty<&CurrentLoads>("currentLoadNum")
        .StaticProperty<&AppFiles>("appFileDic")
        .StaticProperty<&SdFiles>("sdFileDic")
        .StaticProperty<&ServerFiles>("serverFileDic")
        .ReadOnlyField<&ResourceManager::fileSizeDic>("fileSizeDic")
        .Method<&ResourceManager::StartXia>("StartXia")
        .Method<&ResourceManager::ManFinish>("ManFinish")
        .Method<&ResourceManager::SaveFileList>("SaveFileList")
        .Method<&ResourceManager::ResetInitPack>("ResetInitPack")
        .Method<&WriteOutFile>("WriteOutFile")
        .Method<&ResourceManager::WriteOutText>("WriteOutText")
        .Method<&ResourceManager::WriteFileList>("WriteFileList")
        .Method<&GetStreamTxt>("GetStreamTxt")
        .Method<&LoadHttpAsset>("LoadHttpAsset")
        .Method<&LoadHttpAssetNotLog>("LoadHttpAssetNotLog")
        .Method<&LoadHttpAssetByWWW>("LoadHttpAssetByWWW")
        .Method<&LoadKeyFile>("LoadKeyFile")
        .Method<&GetBankPath>("GetBankPath")
        .Method<&FormPost>("FormPost")
        .Field<&ResourceManager::updateInfo>("updateInfo")
        .ReadOnlyField<&ResourceManager::isStartBaoWai>("isStartBaoWai");
}

}  // namespace moon
