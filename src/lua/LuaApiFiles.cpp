#include "lua/LuaApiFiles.h"

#include <string_view>

namespace moon {

namespace {

using Kind = LuaType::Kind;

// The Lua language server's operator for a metamethod, or nothing for one it has no
// annotation for (__eq, __tostring ...); unary ones take no operand.
struct Operator {
    std::string_view event;
    std::string_view name;
    bool unary;
};
constexpr Operator OPERATORS[] = {
    {"__add", "add", false},   {"__sub", "sub", false},   {"__mul", "mul", false},     {"__div", "div", false},
    {"__mod", "mod", false},   {"__pow", "pow", false},   {"__idiv", "idiv", false},   {"__band", "band", false},
    {"__bor", "bor", false},   {"__bxor", "bxor", false}, {"__shl", "shl", false},     {"__shr", "shr", false},
    {"__concat", "concat", false}, {"__call", "call", false}, {"__unm", "unm", true}, {"__bnot", "bnot", true},
    {"__len", "len", true},
};

const Operator* OperatorFor(std::string_view event) {
    for (const Operator& op : OPERATORS) {
        if (op.event == event) return &op;
    }
    return nullptr;
}

std::string ClassName(const LuaApi& api, const void* key) {
    const LuaClassApi* cls = api.FindClass(key);
    return cls ? cls->name : std::string("any");
}

std::string ParamName(std::size_t index) { return "arg" + std::to_string(index + 1); }

// Parameters from `first` on that the script may leave out: optional ones at the end.
std::size_t FirstOmittable(const LuaSignature& signature) {
    std::size_t first = signature.params.size();
    while (first > 0 && signature.params[first - 1].kind == Kind::Optional) --first;
    return first;
}

class TypeWriter {
public:
    explicit TypeWriter(const LuaApi& api) : m_api(api) {}

    std::string Text(const LuaType& type) const {
        switch (type.kind) {
        case Kind::Nil: return "nil";
        case Kind::Boolean: return "boolean";
        case Kind::Integer: return "integer";
        case Kind::Number: return "number";
        case Kind::String: return "string";
        case Kind::Any: return "any";
        case Kind::Table: return "table";
        case Kind::List: return Grouped(type.parts.front()) + "[]";
        case Kind::Map: return "table<" + Text(type.parts[0]) + ", " + Text(type.parts[1]) + ">";
        case Kind::Optional: return Grouped(type.parts.front()) + "?";
        case Kind::Object: return ClassName(m_api, type.classKey);
        case Kind::Function: return FunctionText(*type.signature, "");
        case Kind::Union: {
            std::string text;
            for (const LuaType& part : type.parts) text += (text.empty() ? "" : "|") + Grouped(part);
            return text;
        }
        }
        return "any";
    }

    // fun(self: X, arg1: T, arg2?: U): R, S
    std::string FunctionText(const LuaSignature& signature, const std::string& self) const {
        std::string text = "fun(";
        if (!self.empty()) text += "self: " + self;
        std::size_t omittable = FirstOmittable(signature);
        for (std::size_t i = 0; i < signature.params.size(); ++i) {
            if (i > 0 || !self.empty()) text += ", ";
            text += ParamName(i) + (i >= omittable ? "?: " + Text(signature.params[i].parts.front())
                                                   : ": " + Text(signature.params[i]));
        }
        text += ")";
        for (std::size_t i = 0; i < signature.results.size(); ++i) text += (i ? ", " : ": ") + Text(signature.results[i]);
        return text;
    }

    // ---@param and ---@return lines and the parameter list "arg1, arg2".
    std::string ParamLines(const LuaSignature& signature, std::string& names) const {
        std::string lines;
        std::size_t omittable = FirstOmittable(signature);
        for (std::size_t i = 0; i < signature.params.size(); ++i) {
            names += (i ? ", " : "") + ParamName(i);
            lines += "---@param " + ParamName(i) +
                     (i >= omittable ? "? " + Text(signature.params[i].parts.front()) : " " + Text(signature.params[i])) +
                     "\n";
        }
        for (const LuaType& result : signature.results) lines += "---@return " + Text(result) + "\n";
        return lines;
    }

    // A function's annotation and its empty definition under `qualified` (moon.X.Name,
    // X:Name); overloads after the first as ---@overload.
    std::string Function(const std::vector<LuaSignature>& overloads, const std::string& qualified,
                         const std::string& self) const {
        std::string names;
        std::string text = ParamLines(overloads.front(), names);
        for (std::size_t i = 1; i < overloads.size(); ++i) text += "---@overload " + FunctionText(overloads[i], self) + "\n";
        return text + "function " + qualified + "(" + names + ") end\n";
    }

private:
    std::string Grouped(const LuaType& type) const {
        bool compound = type.kind == Kind::Function || type.kind == Kind::Union ||
                        (type.kind == Kind::Optional && type.parts.front().kind == Kind::Function);
        return compound ? "(" + Text(type) + ")" : Text(type);
    }

    const LuaApi& m_api;
};

std::string InstanceBlock(const TypeWriter& types, const LuaApi& api, const LuaClassApi& cls) {
    std::string text = "---@class " + cls.name;
    if (cls.baseKey) text += " : " + ClassName(api, cls.baseKey);
    text += "\n";
    std::string others;
    for (const LuaMember& member : cls.members) {
        if (member.kind == LuaMember::Kind::Property) {
            text += "---@field " + member.name + " " + types.Text(member.type) + (member.writable ? "" : " read-only") +
                    "\n";
        } else if (member.kind == LuaMember::Kind::Metamethod) {
            const Operator* op = OperatorFor(member.name);
            for (const LuaSignature& overload : member.overloads) {
                if (!op) continue;
                text += "---@operator " + std::string(op->name);
                if (!op->unary && !overload.params.empty()) text += "(" + types.Text(overload.params.front()) + ")";
                if (!overload.results.empty()) text += ": " + types.Text(overload.results.front());
                text += "\n";
            }
            if (!op) others += (others.empty() ? "" : ", ") + member.name;
        }
    }
    if (!others.empty()) text += "-- also the metamethods " + others + "\n";
    text += "local " + cls.name + " = {}\n";
    for (const LuaMember& member : cls.members) {
        if (member.kind == LuaMember::Kind::Method) {
            text += "\n" + types.Function(member.overloads, cls.name + ":" + member.name, cls.name);
        }
    }
    return text;
}

std::string ClassTableBlock(const TypeWriter& types, const LuaClassApi& cls) {
    std::string table = "moon." + cls.name;
    std::string text = "---@class " + table + "\n";
    for (const LuaMember& member : cls.members) {
        if (member.kind == LuaMember::Kind::Constructor) {
            for (const LuaSignature& overload : member.overloads) {
                text += "---@overload " + types.FunctionText(overload, "") + "\n";
            }
        } else if (member.kind == LuaMember::Kind::StaticProperty) {
            text += "---@field " + member.name + " " + types.Text(member.type) + (member.writable ? "" : " read-only") +
                    "\n";
        }
    }
    text += table + " = {}\n";
    for (const LuaMember& member : cls.members) {
        if (member.kind == LuaMember::Kind::Static) text += "\n" + types.Function(member.overloads, table + "." + member.name, "");
    }
    return text;
}

}  // namespace

std::string LuaLsAnnotations(const LuaApi& api, std::span<const LuaFunctionApi> entryPoints) {
    TypeWriter types(api);
    std::string text =
        "---@meta moon\n"
        "-- The scripts' view of the runtime: every class, member and enumeration under the global moon,\n"
        "-- written by `moonframe --lua-api` from the runtime's binding registry. Generated; do not edit.\n"
        "\n"
        "---@class moon\n"
        "moon = {}\n";
    for (const auto& cls : api.classes()) {
        text += "\ndo\n" + InstanceBlock(types, api, *cls) + "end\n\n" + ClassTableBlock(types, *cls);
    }
    for (const LuaEnumApi& enumeration : api.enums()) {
        text += "\n---@class moon." + enumeration.name + "\n";
        for (const auto& [label, value] : enumeration.values) {
            text += "---@field " + label + " integer " + std::to_string(value) + "\n";
        }
        text += "moon." + enumeration.name + " = {}\n";
    }
    for (const LuaFunctionApi& function : api.functions()) {
        text += "\n" + types.Function({function.signature}, "moon." + function.name, "");
    }
    text += "\n-- The entry points: globals the scripts define and the host calls.\n";
    for (const LuaFunctionApi& entryPoint : entryPoints) {
        text += "\n" + types.Function({entryPoint.signature}, entryPoint.name, "");
    }
    return text;
}

// ---- luacheck ------------------------------------------------------------------------------

namespace {

std::string Indent(int depth) { return std::string(static_cast<std::size_t>(depth) * 2, ' '); }

// Lua's names that cannot stand as a bare table key.
bool IsKeyword(std::string_view name) {
    constexpr std::string_view KEYWORDS[] = {"and",  "break", "do",    "else", "elseif", "end",   "false", "for",
                                             "function", "goto", "if", "in",   "local",  "nil",   "not",   "or",
                                             "repeat", "return", "then", "true", "until", "while"};
    for (std::string_view keyword : KEYWORDS) {
        if (keyword == name) return true;
    }
    return false;
}

std::string Key(const std::string& name) { return IsKeyword(name) ? "[\"" + name + "\"]" : name; }

class StandardWriter {
public:
    explicit StandardWriter(const LuaApi& api) : m_api(api) {}

    // moon = { fields = { ... } }
    std::string Moon() const {
        std::string fields;
        for (const auto& cls : m_api.classes()) fields += Field(cls->name, ClassTableFields(*cls, 4), 3);
        for (const LuaEnumApi& enumeration : m_api.enums()) {
            std::string values;
            for (const auto& [label, value] : enumeration.values) values += Indent(4) + Key(label) + " = {},\n";
            fields += Field(enumeration.name, values, 3);
        }
        for (const LuaFunctionApi& function : m_api.functions()) fields += Indent(3) + Key(function.name) + " = {},\n";
        return Field("moon", fields, 2);
    }

private:
    static std::string Field(const std::string& name, const std::string& fields, int depth) {
        return Indent(depth) + Key(name) + " = {fields = {\n" + fields + Indent(depth) + "}},\n";
    }

    // What may follow a value of `type`: nothing after a number or a boolean, a string's
    // methods after a string, an object's members after an object (one level deep: the
    // members of the objects those hold are not checked), anything after the rest.
    std::string ValueField(const std::string& name, const LuaType& type, bool writable, int depth, bool members) const {
        const LuaType& value = type.kind == Kind::Optional ? type.parts.front() : type;
        std::string access = writable ? "read_only = false" : "";
        const LuaClassApi* cls = value.kind == Kind::Object ? m_api.FindClass(value.classKey) : nullptr;
        if (cls && members) {
            return Indent(depth) + Key(name) + " = {" + (writable ? "read_only = false, " : "") + "fields = {\n" +
                   InstanceFields(*cls, depth + 1) + Indent(depth) + "}},\n";
        }
        bool closed = value.kind == Kind::Boolean || value.kind == Kind::Integer || value.kind == Kind::Number;
        std::string open = closed ? "" : "other_fields = true";
        std::string both = access + (!access.empty() && !open.empty() ? ", " : "") + open;
        return Indent(depth) + Key(name) + " = {" + both + "},\n";
    }

    std::string ClassTableFields(const LuaClassApi& cls, int depth) const {
        std::string fields;
        for (const LuaMember& member : cls.members) {
            if (member.kind == LuaMember::Kind::Static) fields += Indent(depth) + Key(member.name) + " = {},\n";
            if (member.kind == LuaMember::Kind::StaticProperty) {
                fields += ValueField(member.name, member.type, member.writable, depth, true);
            }
        }
        return fields;
    }

    // An instance's methods and properties, its bases' included.
    std::string InstanceFields(const LuaClassApi& cls, int depth) const {
        std::string fields;
        for (const LuaClassApi* at = &cls; at; at = at->baseKey ? m_api.FindClass(at->baseKey) : nullptr) {
            for (const LuaMember& member : at->members) {
                if (member.kind == LuaMember::Kind::Method) fields += Indent(depth) + Key(member.name) + " = {},\n";
                if (member.kind == LuaMember::Kind::Property) {
                    fields += ValueField(member.name, member.type, member.writable, depth, false);
                }
            }
        }
        return fields;
    }

    const LuaApi& m_api;
};

}  // namespace

std::string LuacheckStandard(const LuaApi& api, std::span<const LuaFunctionApi> entryPoints) {
    std::string globals;
    for (const LuaFunctionApi& entryPoint : entryPoints) globals += Indent(2) + Key(entryPoint.name) + " = {},\n";
    return "-- A luacheck standard of the scripts' view of the runtime, written by `moonframe --lua-api`\n"
           "-- from the runtime's binding registry. Generated; do not edit.\n"
           "--   luacheck --config moon.luacheckrc <scripts>\n"
           "-- or, in a configuration of your own:\n"
           "--   stds.moon = dofile(\"moon.luacheckrc\")\n"
           "--   std = \"lua54+moon\"\n"
           "local moon_standard = {\n"
           "  -- The entry points: globals the scripts define and the host calls.\n"
           "  globals = {\n" +
           globals +
           "  },\n"
           "  read_globals = {\n" +
           StandardWriter(api).Moon() +
           "  },\n"
           "}\n"
           "\n"
           "-- Read by luacheck as its configuration.\n"
           "if stds then\n"
           "  stds.moon = moon_standard\n"
           "  std = \"lua54+moon\"\n"
           "end\n"
           "return moon_standard\n";
}

}  // namespace moon
