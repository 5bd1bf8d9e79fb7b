// moon.LuaCallHostUtil: the asset manager's services as one static class, taking the
// manager each time (it makes itself on first use), and the helpers of LuaCallHostUtil.

#include <map>
#include <stdexcept>
#include <tuple>

#include "assets/AssetLuaValues.h"
#include "assets/AtlasUtil.h"
#include "assets/ResourceManager.h"
#include "engine/ComponentRegistry.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/Texture2D.h"
#include "engine/Transform.h"
#include "engine/ui/Toggle.h"
#include "lua/LuaClass.h"
#include "luahost/LuaCallHostUtil.h"
#include "sdk/platform/AndroidSdkKx.h"

namespace moon {

namespace {

// Gives the forwarding functions below a manager they can use without a null check. It is asked
// for on each call and not cached, so no stale pointer survives the manager. With no instance left
// it throws, which fails the script's call instead of dereferencing null.
ResourceManager& Manager() {
    ResourceManager* manager = ResourceManager::Instance();
    if (!manager) throw std::runtime_error("the asset manager is gone");
    return *manager;
}

// The optional parameters let scripts pass nil: nil paths take the immediate empty answer in
// LuaCallHostUtil::LoadMultAssets, and a missing returnBackPer counts as false.
void LoadMultAssets(const std::optional<std::vector<std::string>>& paths, const LuaLoadFinish& callBack, int type,
                    std::optional<bool> returnBackPer) {
    LuaCallHostUtil::LoadMultAssets(paths, FromLua(callBack), type, returnBackPer.value_or(false));
}
void LoadAsset(const std::string& path, const LuaLoadFinish& callBack, int type) {
    Manager().LoadAsset(path, FromLua(callBack), type);
}
int InitProgressPaths(const std::vector<std::string>& paths, int type) { return Manager().InitProgressPaths(paths, type); }
int GetCurrProgress() { return Manager().GetCurrProgress(); }
void StartXia(int num) { Manager().StartXia(num); }
// Returned by value, so the script gets the state at this call and must ask again to follow a
// running download.
XiaInfo GetXiaInfo() { return Manager().updateInfo; }
void SaveFileList() { Manager().SaveFileList(); }
void ManFinish() { Manager().ManFinish(); }
void ResetInitPack() { Manager().ResetInitPack(); }
void GetStreamTxt(const std::string& path, const LuaHttpFinish& callBack) {
    Manager().GetStreamTxt(path, FromLua(callBack));
}
void LoadKeyFile(const std::string& path, int type, bool isBakHost, const LuaHttpFinish& callBack) {
    Manager().LoadKeyFile(path, type, isBakHost, FromLua(callBack));
}
void LoadHttpAsset(const std::string& path, int type, const LuaHttpFinish& callBack) {
    Manager().LoadHttpAsset(path, type, FromLua(callBack));
}
void LoadHttpAssetNotLog(const std::string& path, int type, const LuaHttpFinish& callBack) {
    Manager().LoadHttpAssetNotLog(path, type, FromLua(callBack));
}
void LoadHttpAssetByWWW(const std::string& path, int type, const LuaHttpFinish& callBack) {
    Manager().LoadHttpAssetByWWW(path, type, FromLua(callBack));
}
void GetBankPath(const std::string& path, const LuaTextFinish& callBack) { Manager().GetBankPath(path, FromLua(callBack)); }
void RemoveAsset(const std::string& path) { Manager().RemoveAsset(path); }
void UnloadAsset(const std::string& path) { Manager().UnloadAsset(path); }
void UnloadAsset1(const std::string& path) { Manager().UnloadAsset1(path); }
// A std::map holds one value per field name and iterates in name order, so the fields are handed
// over sorted by name and not in the order the script wrote them.
void FormPost(const std::string& url, const std::map<std::string, std::string>& form, const LuaTextFinish& callBack) {
    Manager().FormPost(url, {form.begin(), form.end()}, FromLua(callBack));
}

// The loaded resource of that kind, with the loader's error report when there is none.
template <AssetKind Kind>
LoadedObject Existing(const std::string& path) {
    return Manager().LoadExistsAsset(path, true, Kind);
}
// Reads a static counter, so unlike its neighbours it neither needs nor creates a manager.
int CurrDownNum() { return ResourceManager::currentLoadNum; }
// Goes through the manager, whereas WriteOutTextNew, bound beside it, opens the given path
// directly.
void WriteOutText(const std::string& path, std::string_view text) { Manager().WriteOutText(path, text); }
void PreloadAtlas(const std::string& atlas, const LuaLoadFinish& callBack) {
    AtlasUtil::PreloadAtlas(atlas, FromLua(callBack));
}

// Turns the hitY output parameter into a second result for Lua. The callee assigns hitY on a miss
// as well, from the shared buffer, so the 0 set here does not survive and a script must check the
// first result before it uses the height.
std::tuple<bool, float> RaycastFrom(Vector3 origin, Vector3 direction, float maxDistance, int layerMask) {
    float hitY = 0;
    bool hit = LuaCallHostUtil::Raycast(origin, direction, maxDistance, layerMask, hitY);
    return {hit, hitY};
}
// The shorter form of Raycast: no distance limit or layer mask, and the hit goes into a local
// record, so _raycastBuffer keeps the result of the last four-argument cast. Point and distance
// mean something only when the first result is true.
std::tuple<bool, Vector3, float> RaycastRay(Vector3 origin, Vector3 direction) {
    RaycastHit hit;
    bool found = LuaCallHostUtil::Raycast(Ray{origin, direction}, hit);
    return {found, hit.point, hit.distance};
}
// Indexes count from 0 as in C++, not from 1 as in Lua tables: a list of 3 takes 0 to 2, and index
// 3 throws "index 3 of a list of 3". An empty list refuses every index.
Vector3 GetValue(const std::vector<Vector3>& list, int index) {
    if (index < 0 || index >= static_cast<int>(list.size())) {
        throw std::out_of_range("index " + std::to_string(index) + " of a list of " + std::to_string(list.size()));
    }
    return list[index];
}
void SetObjectLayer(SceneObject& object, int layer) { LuaCallHostUtil::SetLayer(object, layer); }
// Lets scripts pass a transform where they have no object at hand; the object that owns it and
// everything below it get the layer.
void SetTransformLayer(Transform& transform, int layer) { LuaCallHostUtil::SetLayer(transform.sceneObject(), layer); }
std::vector<Graphic*> UIRaycastAll() {
    std::vector<Graphic*> graphics;
    for (const UiRaycastResult& result : LuaCallHostUtil::UIRaycastAll()) {
        // A result whose graphic no longer exists is left out, so the list has no nil gaps but can
        // be shorter than the ray cast's own; the order is kept.
        if (Graphic* graphic = result.graphic.get()) graphics.push_back(graphic);
    }
    return graphics;
}
// (object, component type name): nil for a nil object; else the object's component of
// that type, added first (by the component registry) when it has none.
int AddMissingComponent(lua_State* L) {
    // Answered before the type check below, which is meant for real objects, so a script can pass
    // on a failed lookup without testing it first.
    if (lua_isnoneornil(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    auto& object = *static_cast<SceneObject*>(detail::CheckObject(L, 1, &detail::TypeKey<SceneObject>, false));
    // An owned copy, because the error message below needs a null-terminated string and a
    // string_view does not promise one.
    std::string typeName(LuaStack<std::string_view>::Get(L, 2));
    // Calls the object's own Lua method GetComponent(object, name), so the lookup follows the same
    // rules as one made by a script. lua_call takes the function and its two arguments off the
    // stack and leaves one result.
    lua_getfield(L, 1, "GetComponent");
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_call(L, 2, 1);
    // The component found is already on top of the stack and is returned as it is; nothing is
    // added a second time.
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
    const ComponentRegistry::Type* type = ComponentRegistry::Instance().Find(typeName);
    // A type can be registered without an add function; such a type can be found on an object but
    // not created here, so it gets the same error as an unknown name.
    if (!type || !type->add) return luaL_error(L, "AddMissingComponent: no component type %s", typeName.c_str());
    LuaStack<Component*>::Push(L, type->add(object));
    return 1;
}
void CallAndroidFunc(const std::string& param) { AndroidSdkKx::Instance().CallSDKFun(param); }
void CallSpecialAndroidFunc(const std::string& funcName, std::vector<std::string> args) {
    AndroidSdkKx::Instance().CallSpecialSDKFun(funcName, std::move(args));
}
// The encodings of a texture asset's pixels; a texture that does not encode is a Lua error.
template <auto Encode>
Bytes Encoded(const TextureAsset& texture) {
    // Encode yields either the bytes or an error text. The bytes are copied into Bytes, the type
    // pushed to Lua, and the error text becomes the exception's message.
    auto bytes = Encode(texture.texture());
    if (!bytes) throw std::runtime_error(bytes.error());
    return Bytes(bytes->begin(), bytes->end());
}
// Encoded calls its template argument as Encode(texture), a form a pointer to a member function
// does not allow, hence these two free wrappers.
auto EncodePng(const Texture2D& texture) { return texture.EncodeToPNG(); }
auto EncodeJpg(const Texture2D& texture) { return texture.EncodeToJPG(); }

}  // namespace

void BindLuaCallHostUtil(LuaEnv& env) {
    LuaClass<LuaCallHostUtil>(env, "LuaCallHostUtil")
        .Static<&LoadMultAssets>("LoadMultAssets")
        .Static<&LoadAsset>("LoadAsset")
        .Static<&InitProgressPaths>("InitProgressPaths")
        .Static<&GetCurrProgress>("GetCurrProgress")
        .Static<&ResourceManager::ContainAsset>("ContainAsset")
        .Static<&StartXia>("StartXia")
        .Static<&GetXiaInfo>("GetXiaInfo")
        .Static<&SaveFileList>("SaveFileList")
        .Static<&ManFinish>("ManFinish")
        .Static<&ResetInitPack>("ResetInitPack")
        .Static<&GetStreamTxt>("GetStreamTxt")
        .Static<&LoadKeyFile>("LoadKeyFile")
        .Static<&LoadHttpAsset>("LoadHttpAsset")
        .Static<&LoadHttpAssetNotLog>("LoadHttpAssetNotLog")
        .Static<&LoadHttpAssetByWWW>("LoadHttpAssetByWWW")
        .Static<&GetBankPath>("GetBankPath")
        .Static<&RemoveAsset>("RemoveAsset")
        .Static<&UnloadAsset>("UnloadAsset")
        .Static<&UnloadAsset1>("UnloadAsset1")
        .Static<&FormPost>("FormPost")
        .Static<&Existing<AssetKind::Template>>("GetGO")
        .Static<&Existing<AssetKind::Texture>>("GetTexture2D")
        .Static<&Existing<AssetKind::Texture>>("GetTexture")
        .Static<&Existing<AssetKind::Material>>("GetMaterial")
        .Static<&CurrDownNum>("CurrDownNum")
        .Static<&WriteOutText>("WriteOutText")
        .Static<&LuaCallHostUtil::WriteOutTextNew>("WriteOutTextNew")
        .Static<&PreloadAtlas>("PreloadAtlas")
        .Static<&RaycastFrom, &RaycastRay>("Raycast")
        .Static<&GetValue>("GetValue")
        .Static<&SetObjectLayer, &SetTransformLayer>("SetLayer")
        .Static<&LuaCallHostUtil::GetCurrToggle>("GetCurrToggle")
        .Static<&LuaCallHostUtil::GetRectTransform>("GetRectTransform")
        .Static<&UIRaycastAll>("UIRaycastAll")
        .Static<Component*(SceneObject*, std::string_view)>("AddMissingComponent", &AddMissingComponent)
        .Static<&LuaCallHostUtil::ExitApp>("ExitApp")
        .Static<&CallAndroidFunc>("CallAndroidFunc")
        .Static<&CallSpecialAndroidFunc>("CallSpecialAndroidFunc")
        .Static<&Encoded<&EncodeJpg>>("Texture2DEncodeToJPG")
        .Static<&Encoded<&EncodePng>>("Texture2DEncodeToPNG");
}

}  // namespace moon
