#include "i18n/LangBindings.h"

#include <string>
#include <string_view>
#include <type_traits>

#include "i18n/LangUtil.h"
#include "lua/LuaClass.h"
#include "lua/LuaStack.h"
#include "lua/LuaTypeOf.h"

namespace moon {

// The dictionaries cross as tables of texts, a copy each way, as the standard maps do.
namespace detail {
template <>
struct CrossesAsLuaValue<TextDic> : std::true_type {};
}  // namespace detail

template <>
struct LuaStack<TextDic> {
    static void Push(lua_State* L, const TextDic& map) {
        lua_createtable(L, 0, static_cast<int>(map.size()));
        for (auto [key, value] : map) {
            LuaStack<std::string_view>::Push(L, key);
            LuaStack<std::string_view>::Push(L, value);
            lua_rawset(L, -3);
        }
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
    static TextDic Get(lua_State* L, int i) {
        if (!Is(L, i)) detail::ArgError(L, i, "table");
        i = lua_absindex(L, i);
        TextDic map;
        lua_pushnil(L);
        while (lua_next(L, i) != 0) {
            int top = lua_gettop(L);
            // The key is read from a copy: converting a number key to text in place would
            // confuse lua_next.
            lua_pushvalue(L, top - 1);
            map.Set(LuaStack<std::string_view>::Get(L, top + 1), LuaStack<std::string_view>::Get(L, top));
            lua_pop(L, 2);
        }
        return map;
    }
};
template <>
struct LuaTypeOf<TextDic> : detail::OneResult<TextDic> {
    static LuaType Get() {
        return detail::Composite(LuaType::Kind::Map,
                                 {detail::Simple(LuaType::Kind::String), detail::Simple(LuaType::Kind::String)});
    }
};

namespace {

// A literal as a script writes it, its quotes included; a text that is not one comes back
// as it is.
std::string MainReplace(std::string_view literal) {
    bool quoted = literal.size() >= 2 && (literal.front() == '"' || literal.front() == '\'') &&
                  literal.back() == literal.front();
    if (!quoted) return std::string(literal);
    return LangUtil::MainReplace({literal, literal.substr(1, literal.size() - 2)});
}

std::string_view ReplaceQuotesPattern() { return QuotedLiteralPattern::PATTERN; }
std::string_view HanPatternText() { return HanPattern::PATTERN; }

}  // namespace

void BindLang(LuaEnv& env) {
    LuaClass<LangUtil>(env, "LangUtil")
        .Static<&LangUtil::Init>("Init")
        .Static<&LangUtil::GetTotalMap>("GetTotalMap")
        .Static<&LangUtil::HandlerLua>("HandlerLua")
        .Static<&MainReplace>("MainReplace")
        .Static<&LangUtil::HandlerText>("HandlerText")
        .Static<&LangUtil::HandlerPic>("HandlerPic")
        .Static<&LangUtil::HandlerPrefab>("HandlerPrefab")
        .Field<&LangUtil::IsHandler>("IsHandler")
        .Field<&LangUtil::_tranlateMap>("_tranlateMap")
        .Field<&LangUtil::arr>("arr")
        .Field<&LangUtil::IsHandlerPic>("IsHandlerPic")
        .Field<&LangUtil::IsHandlerResPic>("IsHandlerResPic")
        .Field<&LangUtil::HWResLangName>("HWResLangName")
        .StaticProperty<&ReplaceQuotesPattern>("replaceQuotes")
        .StaticProperty<&HanPatternText>("hanReg");
}

}  // namespace moon
