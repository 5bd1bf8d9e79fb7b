#include "mapkit/MapFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/FormatText.h"
#include "nav/AStar.h"

namespace moon::tools {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::unexpected<std::string> Failure(std::string_view what, const std::filesystem::path& path) {
    return std::unexpected("cannot " + std::string(what) + " " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

std::expected<std::string, std::string> ReadWholeFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::unexpected(path.string() + " is not a file");
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return Failure("read", path);
    std::string text;
    char buffer[65536];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get())) text.append(buffer, n);
    if (std::ferror(file.get())) return Failure("read", path);
    return text;
}

std::expected<void, std::string> WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path staging = path;
    staging += ".mapkit-tmp";
    {
        File file(std::fopen(staging.c_str(), "wb"));
        if (!file) return Failure("write", path);
        bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
        // fclose flushes, and a full disk often shows only here.
        if (std::fclose(file.release()) != 0 || !written) {
            auto failure = Failure("write", path);
            std::remove(staging.c_str());
            return failure;
        }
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
    if (count != std::int64_t{map.width} * map.height) {
        return std::unexpected(FormatText("{0} codes for a {1} x {2} map", count, map.width, map.height));
    }
    std::string text = FormatText("{0},{1},", map.width, map.height);
    text.reserve(text.size() + map.codes.size());
    for (std::size_t i = 0; i < map.codes.size(); ++i) {
        std::int32_t code = map.codes[i];
        if (code < 0 || code > MAX_BLOCK_CODE) {
            auto x = static_cast<std::int64_t>(i % static_cast<std::size_t>(map.width));
            auto y = static_cast<std::int64_t>(i / static_cast<std::size_t>(map.width));
            return std::unexpected(FormatText("cell {0},{1} has code {2}, which block data cannot hold (0 to {3})", x,
                                              y, code, MAX_BLOCK_CODE));
        }
        text += static_cast<char>('0' + code);
    }
    return text;
}

}  // namespace moon::tools
