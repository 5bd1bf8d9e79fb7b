#pragma once
// The main phase's path operations and byte scramblings: the platform folder, the out
// dir, the package locations for fetching packed files and for opening packed bundles,
// and the two scramblings of packed content (the launcher's keyed one, and the keyless
// one of the Lua script bundles). All static; main thread (the scramblings anywhere).

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace moon {

class Util {
public:
    // The platform folder every file-list key starts with ("Android").
    [[nodiscard]] static const std::string& GetTargetPath();
    [[nodiscard]] static const std::string& GetTargetPathInner() { return GetTargetPath(); }
    // The persistent data path + "out/".
    [[nodiscard]] static std::string OutDir();
    // The package root + the platform folder + "/", for fetching packed files.
    [[nodiscard]] static std::string GetStreamingAssetsPath();
    // The same text, for opening packed bundles directly.
    [[nodiscard]] static std::string GetStreamingAssetsPathABLoad();
    // The package root without the platform folder.
    [[nodiscard]] static std::string GetStreamingAssetsPathNoTarget();
    [[nodiscard]] static std::string GetLocalStreamingAssetsPathNoTarget();
    [[nodiscard]] static std::string StreamingAssetsPath();
    // The application data path split on "/": the fourth part from the end ("" when
    // there are fewer).
    [[nodiscard]] static std::string GetProjectName();

    [[nodiscard]] static std::vector<std::string> ReadAllLines(std::string_view txt);
    // Creates the directory and its missing parents.
    [[nodiscard]] static std::expected<void, std::string> CreateBaseDirectory(const std::string& dirName);
    [[nodiscard]] static std::expected<void, std::string> CreateFileDirectory(const std::string& filePath);

    // The launcher's keyed scrambling of packed files (its own inverse).
    [[nodiscard]] static std::expected<void, std::string> SimpleXor(std::span<std::uint8_t> data,
                                                                    std::string_view xorKeyStr);
    [[nodiscard]] static std::expected<std::vector<std::uint8_t>, std::string> ParseXorKey(std::string_view xorKeyStr);
    // The Lua bundles' keyless scrambling, its own inverse: the first four bytes, read
    // little-endian, seed a linear congruential generator (s = s * 1103515245 + 12345,
    // advanced before every group of four bytes), whose bytes, least significant first,
    // are XORed over every later byte. Data shorter than four bytes is left as it is.
    static void _MaskData(std::span<std::uint8_t> data);
};

}  // namespace moon
