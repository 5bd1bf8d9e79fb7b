#pragma once
// The things the map-editing tools let a designer place with an ObjInfo: monsters,
// NPCs, collectibles and transport points, read from the game's Lua data tables
// GameLua/Config/Excel/dt_{monster,npc,collect,transport}.lua beside the development
// checkout (two folders above the application data path). For each kind it keeps the
// configs by id and, for the drop-down lists, the names and ids in file order: by group
// for monsters, NPCs and collectibles, one flat list for transports. A thing's group
// key is the first three characters of its decimal id, which begins with its map's id.
//
// The tables are read on the first call and kept until Clear. A table file is read line
// by line: an "LC" line names the columns, an "L1" line is one row, whose braces are
// run in a private Lua VM that has no standard library (a row is data and gets nothing
// of os or io), loads text only and stops a row that runs too long or allocates too
// much. A row that fails to run or has no integer id is logged and left out; a missing
// file leaves its kind empty. Only the editing workflow on a development machine uses
// this; nothing in the game calls it and the scripts cannot reach it. Main thread.
//
//   const auto& groups = MonsterTypeAttribute::GetMapIds(ObjType::怪物);
//   const auto& names = MonsterTypeAttribute::GetNames(ObjType::怪物, groups[0]);
//   std::int32_t id = MonsterTypeAttribute::GetTypeId(ObjType::怪物, picked, groups[0]);

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nav/ObjType.h"

namespace moon {

// Lists by group key, the groups in the order of their first row.
template <class T>
class GroupDic {
public:
    [[nodiscard]] const std::vector<std::string>& Keys() const { return m_keys; }
    [[nodiscard]] const std::vector<T>* Find(std::string_view key) const {
        auto found = m_lists.find(key);
        return found == m_lists.end() ? nullptr : &found->second;
    }
    void Append(const std::string& key, T value) {
        auto [entry, added] = m_lists.try_emplace(key);
        if (added) m_keys.push_back(key);
        entry->second.push_back(std::move(value));
    }
    void Clear() {
        m_keys.clear();
        m_lists.clear();
    }

private:
    std::vector<std::string> m_keys;
    std::map<std::string, std::vector<T>, std::less<>> m_lists;
};

class MonsterTypeAttribute {
public:
    using ConfigDic = std::map<std::int32_t, ObjConfig>;

    // The configs are absent until the tables are read; the lists are filled with them.
    static inline std::optional<ConfigDic> MonsterConfigs;
    static inline std::optional<ConfigDic> NpcConfigs;
    static inline std::optional<ConfigDic> CollectConfigs;
    static inline std::optional<ConfigDic> TransConfigs;
    static inline GroupDic<std::string> MonsterNamesDic;
    static inline GroupDic<std::int32_t> MonsterIdDic;
    static inline GroupDic<std::string> NpcNamesDic;
    static inline GroupDic<std::int32_t> NpcIdDic;
    static inline GroupDic<std::string> CollectNamesDic;
    static inline GroupDic<std::int32_t> CollectIdDic;
    static inline std::vector<std::string> TransNames;
    static inline std::vector<std::int32_t> TransId;
    // What every type without a table answers.
    static inline const ConfigDic DefaultConfigs;
    static inline const std::vector<std::string> DefaultNames;

    // The group keys of monsters, collectibles and NPCs; DefaultNames for other types.
    [[nodiscard]] static const std::vector<std::string>& GetMapIds(ObjType type);
    // The names of group `mapId` (transports: all of them, whatever the group).
    [[nodiscard]] static const std::vector<std::string>& GetNames(ObjType type, std::string_view mapId);
    // The position of `typeId` among the group's ids (transports: among all), -1 if absent.
    [[nodiscard]] static int GetDefaultIndex(ObjType type, std::int32_t typeId, std::string_view mapId);
    // The id at `idx` of the group (transports: of all), 0 when there is none.
    [[nodiscard]] static std::int32_t GetTypeId(ObjType type, int idx, std::string_view mapId);
    [[nodiscard]] static std::optional<ObjConfig> GetConfigByTypeId(ObjType type, std::int32_t typeId);

    // Forgets the tables; the next call reads the files again.
    static void Clear();

    // The group key of an id: the first three characters of its decimal text.
    [[nodiscard]] static std::string GroupKey(std::int32_t typeId);
    // Paths::ApplicationDataPath() + "/../../GameLua/Config/Excel/" + name ("dt_npc.lua").
    [[nodiscard]] static std::string TablePath(std::string_view name);

private:
    static void EnsureLoaded();
};

}  // namespace moon
