#pragma once
// The files the language tables look up under the streaming-assets folder, the package
// root ("jar:file://<package>!/assets/", the package a zip file or a development folder),
// or in a plain folder of the disk the scripts name: a package URL is read from the
// package, anything else from the disk. In a package location repeated "/" count
// as one, since the framework's names ("/dict.dict") are appended to a folder path that
// already ends in "/". Main thread.

#include <expected>
#include <string>
#include <string_view>

#include "engine/Bytes.h"

namespace moon::detail {

[[nodiscard]] bool FileExists(std::string_view location);
// A package location is a folder when some entry lies below it.
[[nodiscard]] bool DirectoryExists(std::string_view location);
// The file's bytes; the reason when it is missing or cannot be read.
[[nodiscard]] std::expected<Bytes, std::string> ReadFile(std::string_view location);

}  // namespace moon::detail
