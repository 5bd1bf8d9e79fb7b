#pragma once
// What one VM offers the scripts, as the binding layer registered it: every bound class
// (LuaClass) with its members, each with the types its C++ function or field has, the
// enumerations (LuaEnum) and the plain functions under moon. The binding templates
// record a member when they bind it, so the description cannot miss one or drift from
// what the scripts reach; the scripts' API files (LuaApiFiles) are written from it.
// Owned by its LuaEnv; main thread.

#include <lua.hpp>

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace moon {

struct LuaSignature;

// A value's type as the scripts see it.
struct LuaType {
    enum class Kind {
        Nil,
        Boolean,
        Integer,
        Number,
        String,    // also byte arrays
        Any,       // any Lua value
        Table,     // a table of no fixed layout
        List,      // parts: the element
        Map,       // parts: key, value
        Optional,  // parts: the value, or nil
        Object,    // an instance of the bound class `classKey`
        Function,  // a script's callback; signature: its parameters and results
        Union,     // parts: the alternatives
    };
    Kind kind = Kind::Any;
    const void* classKey = nullptr;
    std::vector<LuaType> parts;
    std::shared_ptr<const LuaSignature> signature;
};

struct LuaSignature {
    std::vector<LuaType> params;   // without self
    std::vector<LuaType> results;  // several: the extra results of output parameters
};

struct LuaMember {
    enum class Kind {
        Method,          // obj:Name(...)
        Property,        // obj.name
        Static,          // moon.X.Name(...)
        StaticProperty,  // moon.X.name
        Constructor,     // moon.X(...)
        Metamethod,      // an operator of the instances ("__add")
    };
    Kind kind = Kind::Method;
    std::string name;
    std::vector<LuaSignature> overloads;  // functions, in the order they are tried
    LuaType type;                         // properties
    bool writable = false;                // properties with a setter
};

struct LuaClassApi {
    std::string name;
    const void* key = nullptr;
    const void* baseKey = nullptr;  // nullptr: no bound base
    std::vector<LuaMember> members;  // its own, in the order bound; a base's are the base's
};

struct LuaEnumApi {
    std::string name;
    std::vector<std::pair<std::string, lua_Integer>> values;
};

// A function directly under moon (moon.IsNull), or a global of the scripts.
struct LuaFunctionApi {
    std::string name;
    LuaSignature signature;
};

class LuaApi {
public:
    LuaClassApi& AddClass(std::string name, const void* key);
    // The class bound for `key`, or nullptr.
    [[nodiscard]] const LuaClassApi* FindClass(const void* key) const;
    [[nodiscard]] LuaClassApi& ClassOf(const void* key);

    void AddEnum(LuaEnumApi enumeration) { m_enums.push_back(std::move(enumeration)); }
    void AddFunction(LuaFunctionApi function) { m_functions.push_back(std::move(function)); }

    // In the order bound (bases before the classes derived from them).
    [[nodiscard]] const std::vector<std::unique_ptr<LuaClassApi>>& classes() const { return m_classes; }
    [[nodiscard]] const std::vector<LuaEnumApi>& enums() const { return m_enums; }
    [[nodiscard]] const std::vector<LuaFunctionApi>& functions() const { return m_functions; }

private:
    std::vector<std::unique_ptr<LuaClassApi>> m_classes;
    std::unordered_map<const void*, LuaClassApi*> m_byKey;
    std::vector<LuaEnumApi> m_enums;
    std::vector<LuaFunctionApi> m_functions;
};

}  // namespace moon
