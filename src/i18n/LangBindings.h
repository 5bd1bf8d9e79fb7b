#pragma once
// The language tables for the scripts: moon.LangUtil with its operations and its fields,
// read and written in place. The dictionaries cross as tables (a copy each way); the
// patterns read as their pattern texts. MainReplace takes the literal as the script
// would write it, quotes included. Also the dropdowns whose options are translated:
// moon.Dropdown (options, value, AddOptions(texts), ClearOptions()) and moon.OptionData
// (moon.OptionData(text, image), text and image). `options` reads as a new list of the
// dropdown's own options: editing an option edits the dropdown's, adding to the list
// does not (assign the list instead). Register with LuaEnv::AddBinder(&BindLang).

namespace moon {

class LuaEnv;

void BindLang(LuaEnv& env);

}  // namespace moon
