/*
 * Serves package entries straight from files below a root directory and keeps no copy, so each
 * call sees the disk as it is at that moment.
 */
#include "engine/detail/DirectoryPackage.h"

#include <fstream>
#include <iterator>

#include "engine/Paths.h"

namespace moon::detail {

// The name check runs first, so a refused name never reaches the file system. A file system error
// reads as false.
bool DirectoryPackage::Contains(std::string_view entry) const {
    std::error_code ec;
    return Paths::StaysInside(entry) && std::filesystem::is_regular_file(path() / entry, ec);
}

std::expected<Bytes, std::string> DirectoryPackage::Read(std::string_view entry) const {
    if (!Paths::StaysInside(entry)) return std::unexpected("refused package entry name: " + std::string(entry));
    std::ifstream in(path() / entry, std::ios::binary);
    if (!in) return std::unexpected("package entry not found: " + std::string(entry));
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected("cannot read package entry: " + std::string(entry));
    return bytes;
}

std::vector<std::string> DirectoryPackage::Entries() const {
    std::vector<std::string> entries;
    std::error_code ec;
    // Names come out relative to the root with "/" separators, in whatever order the file system
    // lists them.
    for (std::filesystem::recursive_directory_iterator it(path(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) entries.push_back(it->path().lexically_relative(path()).generic_string());
    }
    return entries;
}

}  // namespace moon::detail
