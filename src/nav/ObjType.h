#pragma once
// What a thing placed on a map is (ObjType) and the row of the game's data table it
// stands for (ObjConfig). The numbers are the map data's; the enumerator names are what
// the editing tools show, so they stay exactly as the designers read them. Only four
// types have a table: transports, monsters, collectibles and NPCs. Plain values, any
// thread.

#include <cstdint>
#include <string>

namespace moon {

enum class ObjType : std::int32_t {
    请选择类型 = 0,  // nothing chosen yet
    跳转点 = 2,      // transport point
    怪物 = 3,        // monster
    出生点 = 5,      // spawn point
    采集物 = 6,      // collectible
    Npc = 16,
};

// The enumerator's name ("出生点"); a value that is no member (4 among them, since map
// data may hold any number) is shown as its decimal text.
[[nodiscard]] inline std::string ToString(ObjType type) {
    switch (type) {
        case ObjType::请选择类型: return "请选择类型";
        case ObjType::跳转点: return "跳转点";
        case ObjType::怪物: return "怪物";
        case ObjType::出生点: return "出生点";
        case ObjType::采集物: return "采集物";
        case ObjType::Npc: return "Npc";
    }
    return std::to_string(static_cast<std::int32_t>(type));
}

struct ObjConfig {
    std::int32_t typeId = 0;
    std::string name;
    std::string Prefab;       // built-in resource path of the thing's template; may be empty
    std::int32_t level = -1;  // -1 when the table has no level column

    friend bool operator==(const ObjConfig&, const ObjConfig&) = default;
};

}  // namespace moon
