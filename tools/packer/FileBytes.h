#pragma once
// Whole-file reads and writes and folder creation for the packer, with the system's
// reason on failure. Any thread; no locking (each call works on its own file).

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

}  // namespace moon::tools
