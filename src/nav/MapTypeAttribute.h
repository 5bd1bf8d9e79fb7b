#pragma once
// The map types the map-editing tools offer for MapInfo::MapType: the spreadsheet export
// ExcelConfig/MapType.txt beside the development checkout (three folders above the
// application data path), GB2312 text of comma-separated "name=number" pieces. Types
// and Names are parallel, in file order. Both are read on first use and kept until
// Clear, so a designer who edits the sheet clears and asks again.
//
// Only the editing workflow on a development machine uses this; nothing in the game
// calls it and the scripts cannot reach it. A missing or undecodable file, or a piece
// that is not name=number, is logged and left out: the lists are then shorter, never
// wrong. Main thread.
//
//   int index = MapTypeAttribute::GetDefaultIndex(mapInfo.MapType);
//   const auto& names = MapTypeAttribute::GetNames();

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace moon {

class MapTypeAttribute {
public:
    // Absent until the file is read. Read them through the getters, which read it first.
    static inline std::optional<std::vector<std::int32_t>> Types;
    static inline std::optional<std::vector<std::string>> Names;

    [[nodiscard]] static const std::vector<std::string>& GetNames();
    // The type at `idx` of Types; nothing when `idx` is outside it.
    [[nodiscard]] static std::optional<std::int32_t> GetMapTypeByIdx(int idx);
    // The position of `mapType` in Types, -1 when absent.
    [[nodiscard]] static int GetDefaultIndex(std::int32_t mapType);
    // Forgets both lists; the next getter reads the file again.
    static void Clear();

    // Paths::ApplicationDataPath() + "/../../../ExcelConfig/MapType.txt".
    [[nodiscard]] static std::string FilePath();

private:
    static void EnsureLoaded();
};

}  // namespace moon
