#pragma once
// The files mapkit reads and writes: whole-file reads, and writes that land whole
// or not at all (a temporary file beside the target, renamed over it), so a refused
// command never leaves half a map behind. And block data, "W,H,cells", read into a
// grid of codes (AStar's own reading of it, so the tool and the game agree on every
// file) and written back from one. Any thread; each call works on its own file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace moon::tools {

[[nodiscard]] std::expected<std::string, std::string> ReadWholeFile(const std::filesystem::path& path);
[[nodiscard]] std::expected<void, std::string> WriteWholeFile(const std::filesystem::path& path,
                                                              std::string_view bytes);

// A block map as the painter and the search take it: one code per cell, x + y * width.
struct BlockMap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::int32_t> codes;
};

// The block data's low 4 bits hold a cell's code, so codes run from 0 to 15.
inline constexpr std::int32_t MAX_BLOCK_CODE = 15;

// The map in block data, or the reason it is not block data or has no cells. A line
// break ending the text is not a cell.
[[nodiscard]] std::expected<BlockMap, std::string> ParseBlockMap(std::string_view text);
// A block data file as it is and as a map; the reason names the file.
struct BlockFile {
    std::string text;
    BlockMap map;
};
[[nodiscard]] std::expected<BlockFile, std::string> ReadBlockFile(const std::filesystem::path& path);

// "W,H," and one character per cell: '0' + code, so 0-9 read as digits. The reason when
// a code does not fit in 4 bits or the count is not W x H.
[[nodiscard]] std::expected<std::string, std::string> FormatBlockData(const BlockMap& map);

}  // namespace moon::tools
