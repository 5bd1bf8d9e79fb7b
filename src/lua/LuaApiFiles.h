#pragma once
// The scripts' API for their editors and linters, written from a VM's binding registry
// (LuaApi) and the globals the host calls in the scripts (its entry points):
//
// - LuaLsAnnotations: a meta file (moon.d.lua) of the Lua language server's annotations.
//   Each bound class is an instance type under its own name (---@class Transform :
//   Component, its properties as ---@field, its methods as functions, its operators as
//   ---@operator) and a class-table type "moon.<Name>" (static members, the constructor
//   as ---@overload); enumerations are classes of integer fields; further overloads are
//   ---@overload; parameters are named by position (arg1, arg2 ...), those that may be
//   left out marked "?".
// - LuacheckStandard: a luacheck configuration (moon.luacheckrc) whose standard "moon"
//   declares moon with every class, static member and enumeration value as read-only
//   fields (writable ones writable), the members of the objects static properties hold,
//   and the entry points as globals the scripts may define. Used as --config it checks
//   against "lua54+moon"; from another configuration, stds.moon = dofile(path) takes the
//   standard it returns.
//
// A class that a type names but that is not bound is written as "any".

#include <span>
#include <string>

#include "lua/LuaApi.h"

namespace moon {

inline constexpr const char* LUA_LS_ANNOTATIONS_FILE = "moon.d.lua";
inline constexpr const char* LUACHECK_STANDARD_FILE = "moon.luacheckrc";

[[nodiscard]] std::string LuaLsAnnotations(const LuaApi& api, std::span<const LuaFunctionApi> entryPoints);
[[nodiscard]] std::string LuacheckStandard(const LuaApi& api, std::span<const LuaFunctionApi> entryPoints);

}  // namespace moon
