// The scripts' API files as `moonframe --lua-api` writes them, held against the binding
// registry of a VM with every binder the client has, and the registry against what that
// VM really offers: a binding added later shows up in both files or this fails. And
// luacheck, with the written standard, reports what a script misspells.

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ScriptBinders.h"
#include "lua/LuaApiFiles.h"
#include "lua/LuaEnv.h"
#include "luahost/MainLua.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace moon {
namespace {

using Names = std::set<std::string>;
// Names declared by owner: a class ("Transform"), a class table ("moon.Transform"), "moon"
// for the functions under it and "_G" for the entry points.
using Declared = std::map<std::string, Names>;

const char* const CONSTRUCTOR = "()";

// What the registry says each owner declares.
Declared FromRegistry(const LuaApi& api, const std::vector<LuaFunctionApi>& entryPoints) {
    Declared declared;
    for (const auto& cls : api.classes()) {
        Names& instance = declared[cls->name];
        Names& table = declared["moon." + cls->name];
        for (const LuaMember& member : cls->members) {
            bool onTable = member.kind == LuaMember::Kind::Static || member.kind == LuaMember::Kind::StaticProperty ||
                           member.kind == LuaMember::Kind::Constructor;
            (onTable ? table : instance).insert(member.kind == LuaMember::Kind::Constructor ? CONSTRUCTOR : member.name);
        }
        declared["moon"].insert(cls->name);
    }
    for (const LuaEnumApi& enumeration : api.enums()) {
        for (const auto& [label, value] : enumeration.values) declared["moon." + enumeration.name].insert(label);
        declared["moon"].insert(enumeration.name);
    }
    for (const LuaFunctionApi& function : api.functions()) declared["moon"].insert(function.name);
    for (const LuaFunctionApi& entryPoint : entryPoints) declared["_G"].insert(entryPoint.name);
    return declared;
}

// What moon.d.lua declares: the names in each ---@class block and the functions defined
// on it; "moon.X = {}" declares X under moon.
Declared FromAnnotations(const std::string& text) {
    Declared declared;
    std::istringstream lines(text);
    std::string line, owner;
    auto word = [](const std::string& from, std::size_t at) {
        std::size_t end = from.find_first_of(" (:=,", at);
        return from.substr(at, end == std::string::npos ? std::string::npos : end - at);
    };
    while (std::getline(lines, line)) {
        if (line.starts_with("---@class ")) {
            owner = word(line, 10);
            if (owner != "moon") declared[owner];
        } else if (line.starts_with("---@field ")) {
            declared[owner].insert(word(line, 10));
        } else if (line.starts_with("---@operator ")) {
            declared[owner].insert("__" + word(line, 13));
        } else if (line.starts_with("-- also the metamethods ")) {
            std::istringstream names(line.substr(24));
            for (std::string name; std::getline(names, name, ',');) declared[owner].insert(name.substr(name.find('_')));
        } else if (line.starts_with("---@overload ") && owner.starts_with("moon.")) {
            declared[owner].insert(CONSTRUCTOR);
        } else if (line.starts_with("function ")) {
            std::string name = word(line, 9);
            if (std::size_t colon = line.find(':'); colon != std::string::npos && colon < line.find('(')) {
                declared[name].insert(word(line, colon + 1));
            } else if (std::size_t dot = name.rfind('.'); dot != std::string::npos) {
                declared[name.substr(0, dot)].insert(name.substr(dot + 1));
            } else {
                declared["_G"].insert(name);
            }
        } else if (line.starts_with("moon.") && line.ends_with(" = {}")) {
            declared["moon"].insert(word(line, 5));
            owner.clear();  // the overloads of functions after it are no constructors
        } else if (line.starts_with("local ")) {
            owner.clear();
        }
    }
    return declared;
}

// The keys of the table at the top of the stack.
Names Keys(lua_State* L) {
    Names keys;
    if (!lua_istable(L, -1)) return keys;
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TSTRING) keys.insert(lua_tostring(L, -1));
    }
    return keys;
}
Names RegistryKeys(lua_State* L, int ref) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    Names keys = Keys(L);
    lua_pop(L, 1);
    return keys;
}

class LuaApiTest : public testing::Test {
protected:
    void SetUp() override {
        app::AddScriptBinders();
        env = std::make_unique<LuaEnv>();
        test::CommandRun written = test::RunCommand(std::string(MOON_MOONFRAME_EXE) + " --lua-api " + dir.str());
        ASSERT_EQ(written.status, 0) << written.output;
    }

    test::TempDir dir;
    std::unique_ptr<LuaEnv> env;
};

TEST_F(LuaApiTest, TheAnnotationsDeclareEveryBindingOfTheRegistry) {
    Declared expected = FromRegistry(env->api(), MainLua::EntryPoints());
    Declared written = FromAnnotations(dir.Read(LUA_LS_ANNOTATIONS_FILE));
    for (const auto& [owner, names] : expected) EXPECT_EQ(written[owner], names) << owner;
    for (const auto& [owner, names] : written) EXPECT_TRUE(expected.contains(owner)) << owner << " is not bound";
    // Every class a parameter, result or property names is bound, so none is written as "any".
    std::function<void(const LuaType&, const std::string&)> bound = [&](const LuaType& type, const std::string& where) {
        if (type.kind == LuaType::Kind::Object) {
            EXPECT_NE(env->api().FindClass(type.classKey), nullptr) << where;
        }
        for (const LuaType& part : type.parts) bound(part, where);
        if (type.signature) {
            for (const LuaType& each : type.signature->params) bound(each, where);
            for (const LuaType& each : type.signature->results) bound(each, where);
        }
    };
    for (const auto& cls : env->api().classes()) {
        for (const LuaMember& member : cls->members) {
            std::string where = cls->name + "." + member.name;
            bound(member.type, where);
            for (const LuaSignature& overload : member.overloads) {
                for (const LuaType& each : overload.params) bound(each, where);
                for (const LuaType& each : overload.results) bound(each, where);
            }
        }
    }
}

TEST_F(LuaApiTest, TheLuacheckStandardDeclaresMoonItsStaticMembersAndTheEntryPoints) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_newtable(L);
    lua_setglobal(L, "stds");
    std::string text = dir.Read(LUACHECK_STANDARD_FILE);
    ASSERT_EQ(luaL_loadbufferx(L, text.data(), text.size(), "=moon.luacheckrc", "t"), LUA_OK) << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK) << lua_tostring(L, -1);
    lua_getglobal(L, "std");
    EXPECT_STREQ(lua_tostring(L, -1), "lua54+moon");
    ASSERT_EQ(luaL_dostring(L, "return stds.moon.read_globals.moon.fields"), LUA_OK);
    Declared expected = FromRegistry(env->api(), MainLua::EntryPoints());
    EXPECT_EQ(Keys(L), expected["moon"]);
    auto fieldsOf = [&](const std::string& name) {
        std::string chunk = "return stds.moon.read_globals.moon.fields['" + name + "'].fields";
        EXPECT_EQ(luaL_dostring(L, chunk.c_str()), LUA_OK) << name;
        Names keys = Keys(L);
        lua_pop(L, 1);
        return keys;
    };
    for (const auto& cls : env->api().classes()) {
        Names statics = expected["moon." + cls->name];
        statics.erase(CONSTRUCTOR);
        EXPECT_EQ(fieldsOf(cls->name), statics) << cls->name;
    }
    for (const LuaEnumApi& enumeration : env->api().enums()) {
        EXPECT_EQ(fieldsOf(enumeration.name), expected["moon." + enumeration.name]) << enumeration.name;
    }
    ASSERT_EQ(luaL_dostring(L, "return stds.moon.globals"), LUA_OK);
    EXPECT_EQ(Keys(L), expected["_G"]);
    lua_close(L);
}

// The registry against the VM's own tables: every name the scripts can reach under moon,
// on a class table, on an instance (methods and properties, a base's included) and every
// constructor is recorded, and nothing else.
TEST_F(LuaApiTest, TheRegistryHoldsWhatTheVmOffers) {
    lua_State* L = env->state();
    const LuaApi& api = env->api();
    Declared expected = FromRegistry(api, {});
    lua_getglobal(L, "moon");
    EXPECT_EQ(Keys(L), expected["moon"]);
    lua_pop(L, 1);
    // Instances inherit; class tables do not.
    std::function<Names(const LuaClassApi&, LuaMember::Kind)> ownAndBases = [&](const LuaClassApi& cls,
                                                                                LuaMember::Kind kind) {
        bool inherited = kind == LuaMember::Kind::Method || kind == LuaMember::Kind::Property;
        Names names = cls.baseKey && inherited ? ownAndBases(*api.FindClass(cls.baseKey), kind) : Names();
        for (const LuaMember& member : cls.members) {
            if (member.kind == kind) names.insert(member.name);
        }
        return names;
    };
    for (const auto& cls : api.classes()) {
        const detail::ClassInfo* info = env->FindClass(cls->key);
        ASSERT_NE(info, nullptr) << cls->name;
        EXPECT_EQ(RegistryKeys(L, info->classTable), ownAndBases(*cls, LuaMember::Kind::Static)) << cls->name;
        EXPECT_EQ(RegistryKeys(L, info->staticGetters), ownAndBases(*cls, LuaMember::Kind::StaticProperty))
            << cls->name;
        EXPECT_EQ(RegistryKeys(L, info->methods), ownAndBases(*cls, LuaMember::Kind::Method)) << cls->name;
        EXPECT_EQ(RegistryKeys(L, info->getters), ownAndBases(*cls, LuaMember::Kind::Property)) << cls->name;
        lua_rawgeti(L, LUA_REGISTRYINDEX, info->classTable);
        bool callable = luaL_getmetafield(L, -1, "__call") != LUA_TNIL;
        lua_settop(L, 0);
        EXPECT_EQ(callable, expected["moon." + cls->name].contains(CONSTRUCTOR)) << cls->name;
    }
}

TEST_F(LuaApiTest, LuacheckReportsWhatAScriptMisspells) {
    dir.Write("game/LuaStart.lua", "function Update()\n"
                                   "    moon.Applicaton.Quit()\n"
                                   "    moon.Application.Quiet()\n"
                                   "    moon.ResourceManager.Instance:LoadAset('ui/a', nil, 0)\n"
                                   "end\n");
    dir.Write("fine/LuaStart.lua", "function FirstInit()\n"
                                   "    moon.GameDefine.isShowLog = true\n"
                                   "    moon.ResourceManager.Instance:LoadAsset('ui/a', nil, 0)\n"
                                   "    print(moon.RecordType.CrcError, moon.IsNull(nil))\n"
                                   "end\n"
                                   "function Update() moon.Application.Quit() end\n");
    std::string luacheck = "luacheck --no-color --codes --config " + (dir.path() / LUACHECK_STANDARD_FILE).string();
    test::CommandRun misspelled = test::RunCommand(luacheck + " " + (dir.path() / "game").string());
    EXPECT_EQ(misspelled.status, 1) << misspelled.output;
    for (const char* says : {"accessing undefined field 'Applicaton.Quit' of global 'moon'",
                             "accessing undefined field 'Application.Quiet' of global 'moon'",
                             "accessing undefined field 'ResourceManager.Instance.LoadAset' of global 'moon'"}) {
        EXPECT_NE(misspelled.output.find(says), std::string::npos) << says << "\n" << misspelled.output;
    }
    test::CommandRun fine = test::RunCommand(luacheck + " " + (dir.path() / "fine").string());
    EXPECT_EQ(fine.status, 0) << fine.output;
}

}  // namespace
}  // namespace moon
