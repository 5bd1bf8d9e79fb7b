#pragma once
// Binds one C++ class to the scripts as moon.<Name>. Each subsystem describes its own
// classes in a binder (LuaEnv::AddBinder):
//
//   LuaClass<Transform>(env, "Transform")
//       .Base<Component>()                                   // bases first, bound earlier
//       .Method<&Transform::Find>("Find")                    // obj:Find("Panel/Bar")
//       .Method<&SetParentKeepWorld, &SetParent>("SetParent")  // overloads, by Lua types
//       .Property<&Transform::position, &Transform::SetPosition>("position")
//       .Field<&Transform::localPosition>("localPosition")   // read and write
//       .Static<&FindTransform>("Find");                    // moon.Transform.Find(...)
//
// Methods take self first: a member function, or a plain function whose first parameter
// is T& or T* (the way to bind glue written for the scripts; a plain function at
// namespace scope, since a template argument needs linkage). Method<R(A...)>(name, raw)
// and Static<R(A...)>(name, raw) take a lua_CFunction that reads the stack itself and
// declare, as a function type, what it takes and answers. Static members are plain
// functions and pointers to static variables. Constructor<F...> makes moon.X(...) call
// F; Instance<F> is moon.X.Instance; Meta<F>("__add") sets a metamethod. Enumerations
// are plain tables of integers (LuaEnum). How an instance lives follows from its type:
// engine objects (derived from Object) are observed through handles and raise a Lua
// error once destroyed; trivially copyable types are values copied in and out; other
// objects are shared_ptr-owned or live for the process.
//
// Every member is recorded in the VM's binding registry (LuaEnv::api) with the types the
// C++ function or field has (LuaTypeOf), for the scripts' API files.

#include <initializer_list>
#include <string>
#include <typeinfo>
#include <utility>

#include "lua/LuaEnv.h"
#include "lua/LuaTypeOf.h"
#include "lua/detail/Invoke.h"

namespace moon {

namespace detail {

[[nodiscard]] ClassInfo& BeginClass(LuaEnv& env, std::string name, const void* key, const std::type_info& type,
                                    Lifetime lifetime);
void InheritFrom(LuaEnv& env, ClassInfo& cls, const void* baseKey, void* (*toBase)(void*));
void AddMethod(LuaEnv& env, const ClassInfo& cls, const char* name, lua_CFunction fn);
void AddStatic(LuaEnv& env, const ClassInfo& cls, const char* name, lua_CFunction fn);
void AddProperty(LuaEnv& env, const ClassInfo& cls, const char* name, lua_CFunction get, lua_CFunction set);
void AddStaticProperty(LuaEnv& env, const ClassInfo& cls, const char* name, lua_CFunction get, lua_CFunction set);
void SetConstructor(LuaEnv& env, const ClassInfo& cls, lua_CFunction fn);
void AddMeta(LuaEnv& env, const ClassInfo& cls, const char* event, lua_CFunction fn);
void AddMoonFunction(LuaEnv& env, const char* name, lua_CFunction fn, LuaSignature signature);

template <class T>
constexpr Lifetime LifetimeOf() {
    if constexpr (std::is_base_of_v<Object, T>) return Lifetime::Engine;
    else if constexpr (!PushedByReference<T>) return Lifetime::Value;
    else return Lifetime::Shared;
}

}  // namespace detail

template <class T>
class LuaClass {
public:
    LuaClass(LuaEnv& env, std::string name)
        : m_env(env),
          m_info(detail::BeginClass(env, std::move(name), &detail::TypeKey<T>, typeid(T), detail::LifetimeOf<T>())) {}

    template <class B>
    LuaClass& Base() {
        static_assert(std::is_base_of_v<B, T>);
        detail::InheritFrom(m_env, m_info, &detail::TypeKey<B>,
                            [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); });
        return *this;
    }

    template <auto... F>
    LuaClass& Method(const char* name) {
        detail::AddMethod(m_env, m_info, name, &detail::Overloaded<F...>);
        return Record(LuaMember::Kind::Method, name, {detail::SignatureOf<F, true>()...});
    }

    // A method written against the stack itself (self at 1); it raises its own errors.
    // Declared: what it takes after self and answers, as R(A...).
    template <class Declared>
    LuaClass& Method(const char* name, lua_CFunction raw) {
        detail::AddMethod(m_env, m_info, name, raw);
        return Record(LuaMember::Kind::Method, name, {detail::DeclaredSignature<Declared>::Get()});
    }

    template <auto... F>
    LuaClass& Static(const char* name) {
        detail::AddStatic(m_env, m_info, name, &detail::Overloaded<F...>);
        return Record(LuaMember::Kind::Static, name, {detail::SignatureOf<F>()...});
    }

    template <class Declared>
    LuaClass& Static(const char* name, lua_CFunction raw) {
        detail::AddStatic(m_env, m_info, name, raw);
        return Record(LuaMember::Kind::Static, name, {detail::DeclaredSignature<Declared>::Get()});
    }

    template <auto Get, auto Set = nullptr>
    LuaClass& Property(const char* name) {
        detail::AddProperty(m_env, m_info, name, &detail::Bound<Get>, SetterOf<Set>());
        return RecordProperty(LuaMember::Kind::Property, name, detail::SignatureOf<Get>().results.front(),
                              !std::is_null_pointer_v<decltype(Set)>);
    }

    template <auto Get, auto Set = nullptr>
    LuaClass& StaticProperty(const char* name) {
        detail::AddStaticProperty(m_env, m_info, name, &detail::Bound<Get>, SetterOf<Set>());
        return RecordProperty(LuaMember::Kind::StaticProperty, name, detail::SignatureOf<Get>().results.front(),
                              !std::is_null_pointer_v<decltype(Set)>);
    }

    // A data member (obj.name) or a static variable (moon.X.name), read and write.
    template <auto P>
    LuaClass& Field(const char* name) {
        return AddField<P>(name, &detail::FieldAccess<P>::Set);
    }
    template <auto P>
    LuaClass& ReadOnlyField(const char* name) {
        return AddField<P>(name, nullptr);
    }

    template <auto Get>
    LuaClass& Instance() {
        return StaticProperty<Get>("Instance");
    }

    template <auto... F>
    LuaClass& Constructor() {
        detail::SetConstructor(m_env, m_info, &detail::Overloaded<F...>);
        return Record(LuaMember::Kind::Constructor, "", {detail::SignatureOf<F>()...});
    }

    template <auto... F>
    LuaClass& Meta(const char* event) {
        detail::AddMeta(m_env, m_info, event, &detail::Overloaded<F...>);
        return Record(LuaMember::Kind::Metamethod, event, {detail::SignatureOf<F, true>()...});
    }

private:
    template <auto Set>
    static lua_CFunction SetterOf() {
        if constexpr (std::is_null_pointer_v<decltype(Set)>) return nullptr;
        else return &detail::Bound<Set>;
    }

    template <auto P>
    LuaClass& AddField(const char* name, lua_CFunction set) {
        using Access = detail::FieldAccess<P>;
        if constexpr (Access::IS_STATIC) detail::AddStaticProperty(m_env, m_info, name, &Access::Get, set);
        else detail::AddProperty(m_env, m_info, name, &Access::Get, set);
        return RecordProperty(Access::IS_STATIC ? LuaMember::Kind::StaticProperty : LuaMember::Kind::Property, name,
                              detail::ResultsOf<const typename Access::Value::Type&>().front(), set != nullptr);
    }

    LuaClass& Record(LuaMember::Kind kind, const char* name, std::vector<LuaSignature> overloads) {
        m_env.api().ClassOf(m_info.key).members.push_back(LuaMember{kind, name, std::move(overloads), {}, false});
        return *this;
    }
    LuaClass& RecordProperty(LuaMember::Kind kind, const char* name, LuaType type, bool writable) {
        m_env.api().ClassOf(m_info.key).members.push_back(LuaMember{kind, name, {}, std::move(type), writable});
        return *this;
    }

    LuaEnv& m_env;
    detail::ClassInfo& m_info;
};

// An enumeration as moon.<name> = {Label = value, ...}.
void LuaEnum(LuaEnv& env, const char* name, std::initializer_list<std::pair<const char*, lua_Integer>> values);

// A plain function as moon.<name>, written against the stack; Declared, as R(A...), is
// what it takes and answers.
template <class Declared>
void MoonFunction(LuaEnv& env, const char* name, lua_CFunction fn) {
    detail::AddMoonFunction(env, name, fn, detail::DeclaredSignature<Declared>::Get());
}

}  // namespace moon
