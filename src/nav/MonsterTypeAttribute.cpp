/*
 * Loads four Lua table files into static maps and lists, and answers lookups by type, group and
 * position from them. The getters that look something up first call EnsureLoaded, which reads the
 * files once and then does nothing until Clear. ParseTable splits a file into lines, and RowVm
 * evaluates the braces of one row at a time, so a broken row costs that row and not the file. Name
 * and id lists are filled in step, which lets a position found in one be used in the other.
 */
#include "nav/MonsterTypeAttribute.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

#include "common/Log.h"
#include "engine/Paths.h"

namespace moon {

namespace {

// Fetches the four cells in one call, so that the indexing happens under lua_pcall. Reading a
// table at index nil gives nil in Lua, which is how a table without a level column passes through.
constexpr std::string_view GET_TABLE =
    "function GetTable(index1,index2,index3,index4) "
    "return myTable[index1],myTable[index2],myTable[index3],myTable[index4] end";

// A row is one table constructor, a few dozen instructions; the limits only stop a row
// that is something else from hanging or exhausting the editor.
constexpr int HOOK_INTERVAL = 1000;
constexpr int ROW_HOOK_CALLS = 1000;  // a million instructions
// Covers the whole VM rather than one row: what earlier rows left behind counts until Lua collects
// it.
constexpr std::size_t VM_MEMORY_LIMIT = 64 * 1024 * 1024;

// The column positions (from 0) of the fields a table file's "LC" line names.
struct Columns {
    // Positions a column line does not name stay 0, the first cell. The level is optional instead,
    // so that "no such column" differs from position 0.
    int id = 0;
    int name = 0;
    int Prefab = 0;
    std::optional<int> level;
};

// Accepts what Lua converts to an integer without loss: 7, 7.0 and the string "7" all give 7,
// while 7.5 and nil give nothing. The range is checked on the 64-bit value, before narrowing could
// wrap it.
std::optional<std::int32_t> ToInt32(lua_State* L, int index) {
    int isInteger = 0;
    lua_Integer value = lua_tointegerx(L, index, &isInteger);
    if (!isInteger || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// A string or number cell as text, the way Lua prints it; anything else (nil among them)
// is empty. Numbers are formatted here rather than by lua_tolstring, which allocates in
// the VM and could raise outside a protected call once a row has used up the ceiling.
std::string TextOf(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TSTRING: {
            std::size_t length = 0;
            // The cell is a string already, so this call converts and allocates nothing. The
            // pointer belongs to Lua, hence the copy before the cell is popped; the length keeps
            // embedded zero bytes.
            const char* text = lua_tolstring(L, index, &length);
            return std::string(text, length);
        }
        case LUA_TNUMBER: {
            if (lua_isinteger(L, index)) return std::to_string(lua_tointeger(L, index));
            char text[64];
            std::snprintf(text, sizeof text, LUA_NUMBER_FMT, static_cast<LUAI_UACNUMBER>(lua_tonumber(L, index)));
            std::string number = text;
            // A float that printed as bare digits gets its ".0" back: 3.0 is formatted as "3" and
            // becomes "3.0", while 2.5 and 1e+20 contain other characters and stay as they are.
            if (number.find_first_not_of("-0123456789") == std::string::npos) number += ".0";
            return number;
        }
        default: return {};
    }
}

// Takes the error value off the stack as well as reading it. A failed load or call leaves exactly
// one value, so the stack is level again for the next row.
std::string ErrorText(lua_State* L) {
    std::string text = lua_type(L, -1) == LUA_TSTRING ? TextOf(L, -1) : std::string("(an error that is not text)");
    lua_pop(L, 1);
    return text;
}

// The VM the rows run in: no library opened, text chunks only, an allocation ceiling and
// an instruction budget per row. GetTable is held in the registry, so a row that
// redefines the global cannot change how the rows after it are read.
class RowVm {
public:
    // Lua keeps the RowVm's address as allocator data and in the state's extra space, so the
    // object must not move: it lives on the heap and cannot be copied.
    static std::unique_ptr<RowVm> Create() {
        auto vm = std::unique_ptr<RowVm>(new RowVm());
        vm->m_state = lua_newstate(&RowVm::Allocate, vm.get());
        if (!vm->m_state) return nullptr;
        lua_State* L = vm->m_state;
        *static_cast<RowVm**>(lua_getextraspace(L)) = vm.get();
        if (luaL_loadbufferx(L, GET_TABLE.data(), GET_TABLE.size(), "=GetTable", "t") != LUA_OK ||
            lua_pcall(L, 0, 0, 0) != LUA_OK) {
            Log::Error("MonsterTypeAttribute: GetTable does not run: " + ErrorText(L));
            return nullptr;
        }
        lua_getglobal(L, "GetTable");
        // luaL_ref pops the function and returns the key under which Read fetches it again.
        vm->m_getTable = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_sethook(L, &RowVm::CountHook, LUA_MASKCOUNT, HOOK_INTERVAL);
        return vm;
    }

    // lua_close frees its blocks through Allocate, which still updates m_allocated, so it has to
    // run while the members exist.
    ~RowVm() {
        if (m_state) lua_close(m_state);
    }
    RowVm(const RowVm&) = delete;
    RowVm& operator=(const RowVm&) = delete;

    // The config of one row's braces, or why it has none.
    std::expected<ObjConfig, std::string> Read(std::string_view braces, const Columns& columns) {
        lua_State* L = m_state;
        // Restarts the budget; otherwise the rows of all the tables would share one, and a long
        // table would fail partway through.
        m_hookCalls = 0;
        // A bare table constructor is not a Lua statement, so {1001,"a"} is run as
        // myTable={1001,"a"}. The assignment also replaces the previous row's table.
        std::string chunk = "myTable=" + std::string(braces);
        if (luaL_loadbufferx(L, chunk.data(), chunk.size(), "=row", "t") != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
            return std::unexpected(ErrorText(L));
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_getTable);
        // Column positions count from 0 and Lua's table constructors from 1, so column 0 is read
        // at index 1.
        lua_pushinteger(L, columns.id + 1);
        lua_pushinteger(L, columns.name + 1);
        lua_pushinteger(L, columns.Prefab + 1);
        if (columns.level) {
            lua_pushinteger(L, *columns.level + 1);
        } else {
            lua_pushnil(L);
        }
        if (lua_pcall(L, 4, 4, 0) != LUA_OK) return std::unexpected(ErrorText(L));

        ObjConfig config;
        // Results lie in the order they were returned: id at -4, name at -3, Prefab at -2, level
        // at -1.
        auto id = ToInt32(L, -4);
        config.name = TextOf(L, -3);
        config.Prefab = TextOf(L, -2);
        // A row with an empty level cell counts as having none.
        config.level = columns.level ? ToInt32(L, -1).value_or(-1) : -1;
        // Popped before the id is judged, so that the failing return leaves the stack level too.
        lua_pop(L, 4);
        if (!id) return std::unexpected("its id is not a 32-bit integer");
        config.typeId = *id;
        return config;
    }

private:
    RowVm() = default;

    // Follows Lua's allocator contract: size 0 frees and returns null, anything else allocates or
    // resizes. m_allocated is the running total of live bytes.
    static void* Allocate(void* self, void* block, std::size_t oldSize, std::size_t newSize) {
        auto* vm = static_cast<RowVm*>(self);
        // Without a block, oldSize tells the kind of object, not a size.
        std::size_t held = block ? oldSize : 0;
        if (newSize == 0) {
            std::free(block);
            vm->m_allocated -= held;
            return nullptr;
        }
        // Tests the total as it would be after the resize: with 60 MB in use, growing a 2 MB block
        // to 8 MB would make 66 MB and is refused. Shrinking is exempt, since it lowers the total.
        if (newSize > held && vm->m_allocated - held + newSize > VM_MEMORY_LIMIT) return nullptr;
        void* moved = std::realloc(block, newSize);
        // When realloc fails the old block is still alive, so the total must stay unchanged.
        if (moved) vm->m_allocated = vm->m_allocated - held + newSize;
        return moved;
    }

    static void CountHook(lua_State* L, lua_Debug*) {
        RowVm* vm = *static_cast<RowVm**>(lua_getextraspace(L));
        // The 1001st call within a row raises the error, which lua_pcall in Read turns into that
        // row's message. luaL_error does not return, so keep objects with destructors out of this
        // function.
        if (++vm->m_hookCalls > ROW_HOOK_CALLS) luaL_error(L, "the row runs too long");
    }

    lua_State* m_state = nullptr;
    int m_getTable = LUA_NOREF;
    int m_hookCalls = 0;
    std::size_t m_allocated = 0;
};

// Where one table file's rows go.
struct Kind {
    std::string_view file;
    // Must already hold a map when ParseTable runs, which dereferences it unchecked.
    std::optional<MonsterTypeAttribute::ConfigDic>& configs;
    // Set or null together with ids; ParseTable tests this one for both.
    GroupDic<std::string>* names;  // none: the flat transport lists
    GroupDic<std::int32_t>* ids;
};

// The text between the first "{" of `line` and the first "}" after it.
std::optional<std::string_view> HeaderItems(std::string_view line) {
    auto open = line.find('{');
    if (open == std::string_view::npos) return std::nullopt;
    auto close = line.find('}', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return line.substr(open + 1, close - open - 1);
}

// Matches items exactly, quotes included, so a space beside a comma keeps a name from being
// recognised. Unknown names still advance the position: "id","x","name" puts name at 2. A repeated
// name takes its last position.
void ReadColumns(std::string_view items, Columns& columns) {
    int position = 0;
    while (true) {
        auto comma = items.find(',');
        std::string_view item = items.substr(0, comma);
        if (item == "\"id\"") columns.id = position;
        if (item == "\"name\"") columns.name = position;
        if (item == "\"Prefab\"") columns.Prefab = position;
        if (item == "\"level\"") columns.level = position;
        if (comma == std::string_view::npos) break;
        items.remove_prefix(comma + 1);
        ++position;
    }
}

void ParseTable(RowVm& vm, const Kind& kind) {
    std::string path = MonsterTypeAttribute::TablePath(kind.file);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        Log::Error("MonsterTypeAttribute: cannot open the table " + path);
        return;
    }
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    Columns columns;
    std::string_view rest = text;
    // Lines are counted from 1, skipped ones included, so the numbers in the log match a text
    // editor's.
    for (int lineNumber = 1; !rest.empty(); ++lineNumber) {
        auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // The positions apply to the rows below this line, until another column line changes them.
        if (line.starts_with("LC")) {
            if (auto items = HeaderItems(line)) {
                ReadColumns(*items, columns);
            } else {
                Log::Error(FormatText("MonsterTypeAttribute: the column line {0}:{1} has no braces; ignored", kind.file,
                                      lineNumber));
            }
            continue;
        }
        if (!line.starts_with("L1")) continue;

        auto open = line.find('{');
        // The last brace, not the first one after the opening, so that a cell which is itself a
        // table stays whole: {1,{2,3}} is passed on complete. A row has to fit on one line.
        auto close = line.rfind('}');
        if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
            Log::Error(
                FormatText("MonsterTypeAttribute: the row {0}:{1} has no braces; left out", kind.file, lineNumber));
            continue;
        }
        auto config = vm.Read(line.substr(open, close - open + 1), columns);
        if (!config) {
            Log::Error(FormatText("MonsterTypeAttribute: the row {0}:{1} is left out: {2}", kind.file, lineNumber,
                                  config.error()));
            continue;
        }
        (*kind.configs)[config->typeId] = *config;
        // A repeated id has just replaced the earlier config in the map, but here it is appended
        // to the lists once more.
        if (kind.names) {
            std::string group = MonsterTypeAttribute::GroupKey(config->typeId);
            kind.names->Append(group, config->name);
            kind.ids->Append(group, config->typeId);
        } else {
            MonsterTypeAttribute::TransNames.push_back(config->name);
            MonsterTypeAttribute::TransId.push_back(config->typeId);
        }
    }
}

template <class T>
int PositionOf(const std::vector<T>& list, const T& value) {
    auto found = std::find(list.begin(), list.end(), value);
    return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

// Answers 0 for an unknown group (null ids) and for a position outside the list, including the -1
// GetDefaultIndex gives for "absent".
std::int32_t IdAt(const std::vector<std::int32_t>* ids, int idx) {
    if (!ids || idx < 0 || static_cast<std::size_t>(idx) >= ids->size()) return 0;
    return (*ids)[static_cast<std::size_t>(idx)];
}

// The grouped tables of a type, for the three kinds that have groups.
struct Grouped {
    const MonsterTypeAttribute::ConfigDic& configs;
    const GroupDic<std::string>& names;
    const GroupDic<std::int32_t>& ids;
};

// Dereferences the config maps, so EnsureLoaded must have run. Types without groups yield nothing,
// and callers handle the transport type themselves.
std::optional<Grouped> GroupedTables(ObjType type) {
    using M = MonsterTypeAttribute;
    switch (type) {
        case ObjType::怪物: return Grouped{*M::MonsterConfigs, M::MonsterNamesDic, M::MonsterIdDic};
        case ObjType::采集物: return Grouped{*M::CollectConfigs, M::CollectNamesDic, M::CollectIdDic};
        case ObjType::Npc: return Grouped{*M::NpcConfigs, M::NpcNamesDic, M::NpcIdDic};
        default: return std::nullopt;
    }
}

}  // namespace

// The first three characters of the decimal id: 1203045 belongs to "120", and 42 to "42".
std::string MonsterTypeAttribute::GroupKey(std::int32_t typeId) { return std::to_string(typeId).substr(0, 3); }

std::string MonsterTypeAttribute::TablePath(std::string_view name) {
    return Paths::ApplicationDataPath() + "/../../GameLua/Config/Excel/" + std::string(name);
}

void MonsterTypeAttribute::EnsureLoaded() {
    if (MonsterConfigs) return;
    // The maps are created before anything can fail. After an error they are empty rather than
    // absent, so getters may dereference them, and the files are not tried again until Clear.
    MonsterConfigs.emplace();
    NpcConfigs.emplace();
    CollectConfigs.emplace();
    TransConfigs.emplace();
    // Clear leaves these lists filled, so they are emptied here; otherwise a second load would
    // append to the first.
    for (auto* names : {&MonsterNamesDic, &NpcNamesDic, &CollectNamesDic}) names->Clear();
    for (auto* ids : {&MonsterIdDic, &NpcIdDic, &CollectIdDic}) ids->Clear();
    TransNames.clear();
    TransId.clear();

    auto vm = RowVm::Create();
    if (!vm) {
        Log::Error("MonsterTypeAttribute: no Lua VM for the tables; every list stays empty");
        return;
    }
    const Kind kinds[] = {
        {"dt_monster.lua", MonsterConfigs, &MonsterNamesDic, &MonsterIdDic},
        {"dt_npc.lua", NpcConfigs, &NpcNamesDic, &NpcIdDic},
        {"dt_collect.lua", CollectConfigs, &CollectNamesDic, &CollectIdDic},
        {"dt_transport.lua", TransConfigs, nullptr, nullptr},
    };
    for (const Kind& kind : kinds) ParseTable(*vm, kind);
}

const std::vector<std::string>& MonsterTypeAttribute::GetMapIds(ObjType type) {
    EnsureLoaded();
    if (auto tables = GroupedTables(type)) return tables->names.Keys();
    return DefaultNames;
}

// The transport list is flat, so mapId is ignored for it. An unknown group gets the shared default
// list, which keeps the returned reference valid.
const std::vector<std::string>& MonsterTypeAttribute::GetNames(ObjType type, std::string_view mapId) {
    EnsureLoaded();
    if (type == ObjType::跳转点) return TransNames;
    if (auto tables = GroupedTables(type)) {
        if (const auto* names = tables->names.Find(mapId)) return *names;
    }
    return DefaultNames;
}

int MonsterTypeAttribute::GetDefaultIndex(ObjType type, std::int32_t typeId, std::string_view mapId) {
    EnsureLoaded();
    if (type == ObjType::跳转点) return PositionOf(TransId, typeId);
    if (auto tables = GroupedTables(type)) {
        if (const auto* ids = tables->ids.Find(mapId)) return PositionOf(*ids, typeId);
    }
    return -1;
}

std::int32_t MonsterTypeAttribute::GetTypeId(ObjType type, int idx, std::string_view mapId) {
    EnsureLoaded();
    if (type == ObjType::跳转点) return IdAt(&TransId, idx);
    if (auto tables = GroupedTables(type)) return IdAt(tables->ids.Find(mapId), idx);
    return 0;
}

// Returns a copy, which stays usable after Clear. A type without a table searches DefaultConfigs.
std::optional<ObjConfig> MonsterTypeAttribute::GetConfigByTypeId(ObjType type, std::int32_t typeId) {
    EnsureLoaded();
    const ConfigDic* configs = &DefaultConfigs;
    if (type == ObjType::跳转点) configs = &*TransConfigs;
    if (auto tables = GroupedTables(type)) configs = &tables->configs;
    auto found = configs->find(typeId);
    if (found == configs->end()) return std::nullopt;
    return found->second;
}

// Resetting MonsterConfigs is what makes the next getter reload. The name and id lists keep their
// contents until then.
void MonsterTypeAttribute::Clear() {
    MonsterConfigs.reset();
    NpcConfigs.reset();
    CollectConfigs.reset();
    TransConfigs.reset();
}

}  // namespace moon
