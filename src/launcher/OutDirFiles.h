#pragma once
// The launcher's writes into the two directories it owns: the download directory (out
// dir) and the staging directory (out_tmp). Paths are list keys relative to those
// directories; a key that would lead out of them (Paths::StaysInside) is refused like
// any other write failure, so nothing is ever written elsewhere. Failures are logged
// and reported to the launcher reporter with the texts its collection side reads.
// Main thread only.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace moon {

// A staged file that could not be moved into the out dir.
struct CopyFailure {
    std::string key;
    std::string message;
};

class OutDirFiles {
public:
    // Writes `bytes` to `root` + `path`, creating its folders; the reason when it cannot
    // (a path that leads out of `root`, a folder or file that cannot be made; a full disk
    // reads "Disk full: ..."). Reports nothing.
    [[nodiscard]] static std::optional<std::string> WriteUnder(const std::string& root, std::string_view path,
                                                               std::string_view bytes);
    // Writes staging dir + path, creating its folders; the error text (also reported as
    // WriteFileError) or nothing.
    [[nodiscard]] static std::optional<std::string> WriteTmpFile(std::string_view path,
                                                                 std::span<const std::uint8_t> buf);
    // Writes out dir + path, creating its folders; false (reported) when it cannot.
    static bool WriteOutFile(std::string_view path, std::span<const std::uint8_t> buf);
    // Writes out dir + path; a failure is reported.
    static void WriteOutText(std::string_view path, std::string_view text);
    // Empties the directory at `path` (a full path), keeping it; false when it is
    // missing or cannot be emptied (reported as HandleFileException).
    static bool DeleteDir(const std::string& path);
    // Deletes the directory at `path` with everything in it, when it exists.
    static void RemoveDir(const std::string& path);
    // Deletes the file at `path`, when it exists.
    static void RemoveFile(const std::string& path);
    // Copies staging dir + key to out dir + key for each key, overwriting; the first
    // failure stops the copy and is answered.
    [[nodiscard]] static std::expected<void, CopyFailure> CopyOutTmpFile(const std::vector<std::string>& keys);
};

}  // namespace moon
