/*
 * Moves block maps between disk, text and lists of codes. ReadBlockFile chains ReadWholeFile and
 * ParseBlockMap and keeps both the text and the map, while FormatBlockData and WriteWholeFile lead
 * the other way. Failures come back as text for the caller to print.
 */
#include "mapkit/MapFiles.h"

#include <cstdio>

#include "common/FormatText.h"
#include "nav/AStar.h"
#include "shared/Files.h"

namespace moon::tools {

std::expected<std::string, std::string> ReadWholeFile(const std::filesystem::path& path) {
    // The error_code overload keeps the check from throwing; a failed check reads as "not a file".
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::unexpected(path.string() + " is not a file");
    auto bytes = ReadFileBytes(path);
    if (!bytes) return std::unexpected(bytes.error());
    return std::string(AsText(*bytes));
}

std::expected<void, std::string> WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
    // The suffix is added to the full name, "a.png" becoming "a.png.mapkit-tmp", so the temporary
    // file sits in the target's directory and the rename need not cross file systems.
    std::filesystem::path staging = path;
    staging += ".mapkit-tmp";
    const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (auto written = WriteFileBytes(staging, data); !written) {
        // A failed write may leave part of a file, so the staging file is removed; the target has
        // not been touched yet.
        std::remove(staging.c_str());
        return std::unexpected(written.error());
    }
    std::error_code ec;
    std::filesystem::rename(staging, path, ec);
    if (ec) {
        std::remove(staging.c_str());
        return std::unexpected("cannot write " + path.string() + ": " + ec.message());
    }
    return {};
}

std::expected<BlockMap, std::string> ParseBlockMap(std::string_view text) {
    // A grid of our own, so reading a file leaves the game's grid (AStar::Instance) alone.
    AStar grid;
    if (!grid.LoadBlockText(text, 0)) return std::unexpected("not block data (width,height,cells)");
    if (grid.Width() <= 0 || grid.Height() <= 0) {
        return std::unexpected(FormatText("a {0} x {1} map has no cells", grid.Width(), grid.Height()));
    }
    BlockMap map{grid.Width(), grid.Height(), {}};
    map.codes.reserve(grid.Cells().size());
    for (const MapCell& cell : grid.Cells()) map.codes.push_back(cell.blockType);
    return map;
}

std::expected<BlockFile, std::string> ReadBlockFile(const std::filesystem::path& path) {
    auto text = ReadWholeFile(path);
    if (!text) return std::unexpected(text.error());
    auto map = ParseBlockMap(*text);
    if (!map) return std::unexpected(path.string() + ": " + map.error());
    return BlockFile{std::move(*text), std::move(*map)};
}

std::expected<std::string, std::string> FormatBlockData(const BlockMap& map) {
    const auto count = static_cast<std::int64_t>(map.codes.size());
    // Widened to 64 bits before multiplying, as the product of two 32-bit sides can overflow.
    // Passing this test also means that width is not zero whenever the loop below runs, so its
    // divisions are sound.
    if (count != std::int64_t{map.width} * map.height) {
        return std::unexpected(FormatText("{0} codes for a {1} x {2} map", count, map.width, map.height));
    }
    std::string text = FormatText("{0},{1},", map.width, map.height);
    text.reserve(text.size() + map.codes.size());
    for (std::size_t i = 0; i < map.codes.size(); ++i) {
        std::int32_t code = map.codes[i];
        if (code < 0 || code > MAX_BLOCK_CODE) {
            // Turns the list index back into a cell for the message: index 7 in a map 3 wide is
            // cell 1,2.
            auto x = static_cast<std::int64_t>(i % static_cast<std::size_t>(map.width));
            auto y = static_cast<std::int64_t>(i / static_cast<std::size_t>(map.width));
            return std::unexpected(FormatText("cell {0},{1} has code {2}, which block data cannot hold (0 to {3})", x,
                                              y, code, MAX_BLOCK_CODE));
        }
        // Codes past 9 continue through the ASCII characters after '9': 10 is ':' and 15 is '?'.
        text += static_cast<char>('0' + code);
    }
    return text;
}

}  // namespace moon::tools
