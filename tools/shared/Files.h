#pragma once
// The file-system steps the tools share: whole-file reads and writes and
// folder creation, each with the system's reason on failure, and the test whether one
// path lies inside another. Any thread; no locking (each call works on its own file).

#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "engine/Bytes.h"

namespace moon::tools {

[[nodiscard]] std::expected<Bytes, std::string> ReadFileBytes(const std::filesystem::path& path);
// Creates or truncates `path`; its folder must exist.
[[nodiscard]] std::expected<void, std::string> WriteFileBytes(const std::filesystem::path& path,
                                                              std::span<const std::uint8_t> bytes);
// Creates `folder` and any missing parents; nothing to do when it exists.
[[nodiscard]] std::expected<void, std::string> CreateFolders(const std::filesystem::path& folder);
// Whether `path` is `folder` or lies below it. Both must be absolute and normal (or
// canonical, where links matter): the test compares path elements.
[[nodiscard]] bool LiesUnder(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace moon::tools
