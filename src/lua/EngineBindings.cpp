#include "lua/EngineBindings.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/Material.h"
#include "engine/MathTypes.h"
#include "engine/Physics.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "lua/LuaClass.h"

namespace moon {

namespace {

// ---- Values ----------------------------------------------------------------------------

Vector2 NewVector2(std::optional<float> x, std::optional<float> y) { return {x.value_or(0), y.value_or(0)}; }
// Missing coordinates become 0, so moon.Vector3(1, 2) is (1, 2, 0) and moon.Vector3() is the zero
// vector.
Vector3 NewVector3(std::optional<float> x, std::optional<float> y, std::optional<float> z) {
    return {x.value_or(0), y.value_or(0), z.value_or(0)};
}
// All four components are required here, since defaulting them to 0 would not give the identity
// rotation; a call without arguments is left to the IdentityQuaternion overload.
Quaternion NewQuaternion(float x, float y, float z, float w) { return {x, y, z, w}; }
Quaternion IdentityQuaternion() { return Quaternion::Identity(); }

// Meta takes its function as a template argument, so each operator needs a named function to stand
// for it.
template <class V>
V Add(const V& a, const V& b) { return a + b; }
template <class V>
V Subtract(const V& a, const V& b) { return a - b; }
// The vector has to be the left operand: for 2 * v Lua calls the same metamethod with the number
// first, which does not fit this signature.
template <class V>
V Multiply(const V& a, float s) { return a * s; }
// Bound as __eq, this replaces the BoxEq that BeginClass puts in each metatable, so two separate
// vectors with equal components compare equal instead of being compared by address.
template <class V>
bool Equal(const V& a, const V& b) { return a == b; }

// a + b, a - b, a * s and a == b.
template <class V>
LuaClass<V>&& VectorArithmetic(LuaClass<V>&& cls) {
    // The type of cls depends on V, so the template keyword is needed for Meta< to parse as a
    // template call.
    cls.template Meta<&Add<V>>("__add")
        .template Meta<&Subtract<V>>("__sub")
        .template Meta<&Multiply<V>>("__mul")
        .template Meta<&Equal<V>>("__eq");
    // A named rvalue reference is itself an lvalue, so it has to be moved again to be returned as
    // one. It still refers to the caller's temporary, which lives until the end of the full
    // expression, long enough for the rest of the chain.
    return std::move(cls);
}

// std::to_string prints six decimals, so (1, 2) reads "(1.000000, 2.000000)".
std::string Vector2Text(const Vector2& v) { return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")"; }
std::string Vector3Text(const Vector3& v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}
// Composes two rotations and is bound as the * operator. The script method named Rotate is
// RotateVector below, so a script turns a vector with q:Rotate(v), not with q * v.
Quaternion Rotate(const Quaternion& a, const Quaternion& b) { return a * b; }
Vector3 RotateVector(const Quaternion& q, const Vector3& v) { return q * v; }
Quaternion Inverse(const Quaternion& q) { return q.Inverse(); }

void BindValues(LuaEnv& env) {
    VectorArithmetic(LuaClass<Vector2>(env, "Vector2"))
        .Constructor<&NewVector2>()
        .Field<&Vector2::x>("x")
        .Field<&Vector2::y>("y")
        .Meta<&Vector2Text>("__tostring");
    VectorArithmetic(LuaClass<Vector3>(env, "Vector3"))
        .Constructor<&NewVector3>()
        .Field<&Vector3::x>("x")
        .Field<&Vector3::y>("y")
        .Field<&Vector3::z>("z")
        .Static<&Vector3::Scale>("Scale")
        .Meta<&Vector3Text>("__tostring");
    // The identity property runs IdentityQuaternion on every read, so there is no shared
    // quaternion that a script could change for others.
    LuaClass<Quaternion>(env, "Quaternion")
        .Constructor<&NewQuaternion, &IdentityQuaternion>()
        .Field<&Quaternion::x>("x")
        .Field<&Quaternion::y>("y")
        .Field<&Quaternion::z>("z")
        .Field<&Quaternion::w>("w")
        .Static<&Quaternion::Euler>("Euler")
        .StaticProperty<&IdentityQuaternion>("identity")
        .Method<&Inverse>("Inverse")
        .Method<&RotateVector>("Rotate")
        .Meta<&Rotate>("__mul")
        .Meta<&Equal<Quaternion>>("__eq");
}

// ---- Scene objects ---------------------------------------------------------------------

Engine& RunningEngine() {
    // Checked first so that the caller gets an exception it can report, rather than reaching
    // Engine::Current() with no engine.
    if (!Engine::Exists()) throw std::runtime_error("no engine is running");
    return Engine::Current();
}

// RunningEngine() is called only for its check; the engine it returns is not used. CreateRoot goes
// through here too, so both overloads of moon.SceneObject(...) and SceneObject.Create make the
// same check.
SceneObject& CreateObject(const std::string& name, Transform* parent) {
    RunningEngine();
    return SceneObject::Create(name, parent);
}
SceneObject& CreateRoot(const std::string& name) { return CreateObject(name, nullptr); }
SceneObject* FindObject(std::string_view path) { return SceneObject::Find(path); }
void DontDestroyOnLoad(SceneObject& object) {
    // A child is refused before the engine is asked, so the object's place in the hierarchy is
    // left as it was.
    if (object.transform().parent()) throw std::runtime_error("only a root object can be kept across scene loads");
    SceneObject::DontDestroyOnLoad(object);
}
// Bound as Object.Destroy. It takes any Object, so scene objects and components both fit, and
// unlike DestroyNow it insists on a running engine.
void DestroyLater(Object& object) {
    RunningEngine();
    Object::Destroy(&object);
}
void DestroyNow(Object& object) { Object::DestroyImmediate(&object); }

// The first component of `object` whose bound class is `className` or derives from it.
int FindComponent(lua_State* L, SceneObject& object, std::string_view className) {
    LuaEnv& env = LuaEnv::From(L);
    for (Component* component : object.GetComponents<Component>()) {
        // typeid on the dereferenced component gives its dynamic type, and the walk goes from that
        // class up through the bases set by InheritFrom. With an Image on the object, "Graphic"
        // fails on Image, matches its base and returns that Image. A component with no class
        // record is passed over. Names are compared without the "moon." prefix.
        for (auto* cls = env.FindClass(typeid(*component)); cls; cls = cls->base) {
            if (cls->name == className) {
                LuaStack<Component*>::Push(L, component);
                return 1;
            }
        }
    }
    // No match is an ordinary answer, nil, and not an error.
    lua_pushnil(L);
    return 1;
}

// Written against the stack because FindComponent needs the lua_State to reach the class records
// and pushes its own result. CheckObject returns a void pointer, so the type key and the cast must
// name the same class.
int GetComponentOfObject(lua_State* L) {
    auto& object = *static_cast<SceneObject*>(detail::CheckObject(L, 1, &detail::TypeKey<SceneObject>, false));
    return FindComponent(L, object, LuaStack<std::string_view>::Get(L, 2));
}
// Searches the whole object that owns the component, so the answer can be a sibling or the
// component itself.
int GetComponentOfComponent(lua_State* L) {
    auto& component = *static_cast<Component*>(detail::CheckObject(L, 1, &detail::TypeKey<Component>, false));
    return FindComponent(L, component.sceneObject(), LuaStack<std::string_view>::Get(L, 2));
}

// A pointer to a member function does not carry default arguments, so the one-argument form needs
// a function of its own; what happens to the world position is then up to SetParent.
void SetParentKeepWorld(Transform& t, Transform* parent) { t.SetParent(parent); }
void SetParent(Transform& t, Transform* parent, bool worldPositionStays) { t.SetParent(parent, worldPositionStays); }
Transform* Child(const Transform& t, int index) {
    // Indices start at 0 as in C++, not at 1 as in Lua tables: with 3 children, 0 to 2 are valid
    // and 3 throws "child index 3 of 3".
    if (index < 0 || index >= t.childCount()) throw std::out_of_range("child index " + std::to_string(index) + " of " +
                                                                      std::to_string(t.childCount()));
    return t.GetChild(index);
}
Transform& Root(Transform& t) { return t.root(); }

void BindScene(LuaEnv& env) {
    LuaClass<Object>(env, "Object")
        .Property<&Object::instanceId>("instanceId")
        .Static<&DestroyLater>("Destroy")
        .Static<&DestroyNow>("DestroyImmediate");
    LuaClass<SceneObject>(env, "SceneObject")
        .Base<Object>()
        .Constructor<&CreateRoot, &CreateObject>()
        .Static<&CreateRoot, &CreateObject>("Create")
        .Static<&FindObject>("Find")
        .Static<&DontDestroyOnLoad>("DontDestroyOnLoad")
        .Property<&SceneObject::name, &SceneObject::SetName>("name")
        .Property<&SceneObject::layer, &SceneObject::SetLayer>("layer")
        .Property<&SceneObject::activeSelf>("activeSelf")
        .Property<&SceneObject::activeInHierarchy>("activeInHierarchy")
        .Property<&SceneObject::transform>("transform")
        .Method<&SceneObject::SetActive>("SetActive")
        .Method<Component*(std::string_view)>("GetComponent", &GetComponentOfObject);
    LuaClass<Component>(env, "Component")
        .Base<Object>()
        .Property<&Component::sceneObject>("sceneObject")
        .Property<&Component::transform>("transform")
        .Property<&Component::name>("name")
        .Property<&Component::enabled, &Component::SetEnabled>("enabled")
        .Property<&Component::isActiveAndEnabled>("isActiveAndEnabled")
        .Method<Component*(std::string_view)>("GetComponent", &GetComponentOfComponent);
    LuaClass<Transform>(env, "Transform")
        .Base<Component>()
        .Property<&Transform::parent>("parent")
        .Property<&Root>("root")
        .Property<&Transform::childCount>("childCount")
        .Property<&Transform::position, &Transform::SetPosition>("position")
        .Property<&Transform::rotation, &Transform::SetRotation>("rotation")
        .Property<&Transform::lossyScale>("lossyScale")
        .Field<&Transform::localPosition>("localPosition")
        .Field<&Transform::localRotation>("localRotation")
        .Field<&Transform::localScale>("localScale")
        .Method<&SetParentKeepWorld, &SetParent>("SetParent")
        .Method<&Child>("GetChild")
        .Method<&Transform::Find>("Find")
        .Method<&Transform::IsChildOf>("IsChildOf")
        .Method<&Transform::GetSiblingIndex>("GetSiblingIndex")
        .Method<&Transform::SetSiblingIndex>("SetSiblingIndex")
        .Method<&Transform::SetAsFirstSibling>("SetAsFirstSibling")
        .Method<&Transform::SetAsLastSibling>("SetAsLastSibling")
        .Method<&Transform::TransformPoint>("TransformPoint")
        .Method<&Transform::InverseTransformPoint>("InverseTransformPoint");
    LuaClass<RectTransform>(env, "RectTransform")
        .Base<Transform>()
        .Field<&RectTransform::anchorMin>("anchorMin")
        .Field<&RectTransform::anchorMax>("anchorMax")
        .Field<&RectTransform::anchoredPosition>("anchoredPosition")
        .Field<&RectTransform::sizeDelta>("sizeDelta")
        .Field<&RectTransform::pivot>("pivot")
        .Method<&RectTransform::SetSizeWithCurrentAnchors>("SetSizeWithCurrentAnchors");
}

// ---- UI elements ---------------------------------------------------------------------

std::shared_ptr<Material> MaterialOf(const Graphic& graphic) { return graphic.material; }
void SetMaterialOf(Graphic& graphic, std::shared_ptr<Material> material) { graphic.material = std::move(material); }
std::shared_ptr<const Texture2D> RawImageTexture(const RawImage& image) { return image.texture; }
bool RaycastTargetOf(const Graphic& graphic) { return graphic.raycastTarget; }
void SetRaycastTargetOf(Graphic& graphic, bool raycastTarget) { graphic.raycastTarget = raycastTarget; }
std::shared_ptr<Material> NewMaterial(std::shared_ptr<const ShaderAsset> shader) {
    return std::make_shared<Material>(std::move(shader));
}
std::shared_ptr<const ShaderAsset> ShaderOf(const Material& material) { return material.shader; }
void SetShaderOf(Material& material, std::shared_ptr<const ShaderAsset> shader) { material.shader = std::move(shader); }

// Image and SpriteRenderer each have a sprite but no common bound base that holds it, so one
// template serves both.
template <class C>
std::shared_ptr<const SpriteAsset> SpriteOf(const C& component) { return component.sprite; }
template <class C>
void SetSpriteOf(C& component, std::shared_ptr<const SpriteAsset> sprite) { component.sprite = std::move(sprite); }

// A dropdown's `options` read as a new list of its own options: editing an option edits
// the dropdown's, adding to the list does not (assign the list instead).
using OptionData = Dropdown::OptionData;
// The option is held by shared_ptr, so a script and a dropdown can refer to the same one.
std::shared_ptr<OptionData> NewOption(std::string text, std::shared_ptr<const SpriteAsset> image) {
    return std::make_shared<OptionData>(OptionData{std::move(text), std::move(image)});
}
// Without a text the option gets an empty label, and in either case it has no image.
std::shared_ptr<OptionData> NewTextOption(std::optional<std::string> text) {
    return NewOption(text.value_or(""), nullptr);
}
std::vector<std::shared_ptr<OptionData>> OptionsOf(const Dropdown& dropdown) { return dropdown.options; }
// Replaces the whole list; the options themselves are shared, not cloned.
void SetOptionsOf(Dropdown& dropdown, std::vector<std::shared_ptr<OptionData>> options) {
    dropdown.options = std::move(options);
}

// Needs Component from BindScene, and binds Graphic ahead of Image, Text and RawImage, which copy
// its material and raycastTarget entries.
void BindUi(LuaEnv& env) {
    LuaClass<Material>(env, "Material")
        .Constructor<&NewMaterial>()
        .Property<&ShaderOf, &SetShaderOf>("shader");
    LuaClass<Graphic>(env, "Graphic")
        .Base<Component>()
        .Property<&MaterialOf, &SetMaterialOf>("material")
        .Property<&RaycastTargetOf, &SetRaycastTargetOf>("raycastTarget");
    LuaClass<Image>(env, "Image")
        .Base<Graphic>()
        .Property<&SpriteOf<Image>, &SetSpriteOf<Image>>("sprite")
        .Method<&Image::SetNativeSize>("SetNativeSize");
    LuaClass<Texture2D>(env, "Texture2D")
        .ReadOnlyField<&Texture2D::width>("width")
        .ReadOnlyField<&Texture2D::height>("height")
        .ReadOnlyField<&Texture2D::name>("name");
    LuaClass<Text>(env, "Text").Base<Graphic>().Field<&Text::text>("text");
    LuaClass<RawImage>(env, "RawImage").Base<Graphic>().Property<&RawImageTexture>("texture");
    LuaClass<SpriteRenderer>(env, "SpriteRenderer")
        .Base<Component>()
        .Property<&SpriteOf<SpriteRenderer>, &SetSpriteOf<SpriteRenderer>>("sprite");
    LuaClass<OptionData>(env, "OptionData")
        .Constructor<&NewOption, &NewTextOption>()
        .Field<&OptionData::text>("text")
        .Field<&OptionData::image>("image");
    LuaClass<Dropdown>(env, "Dropdown")
        .Base<Component>()
        .Property<&OptionsOf, &SetOptionsOf>("options")
        .Property<&Dropdown::value, &Dropdown::SetValue>("value")
        .Method<&Dropdown::AddOptions>("AddOptions")
        .Method<&Dropdown::ClearOptions>("ClearOptions");
    // isOn is written through SetIsOn, so the toggle's own logic runs, while interactable is a
    // plain member written directly.
    LuaClass<Toggle>(env, "Toggle")
        .Base<Component>()
        .Field<&Toggle::interactable>("interactable")
        .Property<&Toggle::isOn, &Toggle::SetIsOn>("isOn")
        .Property<&Toggle::group>("group")
        .Method<&Toggle::Click>("Click");
    LuaClass<ToggleGroup>(env, "ToggleGroup").Base<Component>().Method<&ToggleGroup::FirstActiveToggle>("FirstActiveToggle");
}

void BindColliders(LuaEnv& env) {
    LuaClass<BoxCollider>(env, "BoxCollider")
        .Base<Component>()
        .Field<&BoxCollider::center>("center")
        .Field<&BoxCollider::size>("size");
}

// ---- Time and the application -------------------------------------------------------------

void Quit() { Application::Quit(0); }
// Together with Quit this makes the exit code optional: Quit() passes 0 and Quit(3) passes 3.
void QuitWith(int exitCode) { Application::Quit(exitCode); }

void BindTimeAndApplication(LuaEnv& env) {
    // Static properties are read without parentheses, and StaticIndex calls the getter on each
    // read, so a script sees the current value. Only timeScale has a setter; assigning deltaTime
    // raises "moon.Time has no writable static member 'deltaTime'".
    LuaClass<Time>(env, "Time")
        .StaticProperty<&Time::time>("time")
        .StaticProperty<&Time::deltaTime>("deltaTime")
        .StaticProperty<&Time::unscaledTime>("unscaledTime")
        .StaticProperty<&Time::unscaledDeltaTime>("unscaledDeltaTime")
        .StaticProperty<&Time::realtimeSinceStartup>("realtimeSinceStartup")
        .StaticProperty<&Time::frameCount>("frameCount")
        .StaticProperty<&Time::fixedDeltaTime>("fixedDeltaTime")
        .StaticProperty<&Time::timeScale, &Time::SetTimeScale>("timeScale");
    LuaClass<Application>(env, "Application")
        .Static<&Quit, &QuitWith>("Quit")
        .Static<&Application::OpenURL>("OpenURL");
}

// moon.IsNull(value): nil, or an engine object that has been destroyed.
int IsNull(lua_State* L) {
    // A destroyed object is still a userdata in Lua, so obj == nil is false for it and scripts
    // need this test. A missing argument counts as nil, and a value that is not a bound object has
    // no box and gives false.
    const detail::ObjectBox* box = detail::ToBox(L, 1);
    lua_pushboolean(L, lua_isnoneornil(L, 1) || (box && !box->live()));
    return 1;
}

}  // namespace

void BindEngine(LuaEnv& env) {
    BindValues(env);
    BindScene(env);
    BindColliders(env);
    BindUi(env);
    BindTimeAndApplication(env);
    MoonFunction<bool(LuaRef)>(env, "IsNull", &IsNull);
}

}  // namespace moon
