#pragma once
// The language tables for the scripts: moon.LangUtil with its operations and its fields,
// read and written in place. The dictionaries cross as tables (a copy each way); the
// patterns read as their pattern texts. MainReplace takes the literal as the script
// would write it, quotes included. Register with LuaEnv::AddBinder(&BindLang).

namespace moon {

class LuaEnv;

void BindLang(LuaEnv& env);

}  // namespace moon
