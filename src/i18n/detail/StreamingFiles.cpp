#include "i18n/detail/StreamingFiles.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "engine/Package.h"

namespace moon::detail {

namespace {

struct PackageEntry {
    std::shared_ptr<const Package> package;
    std::string entry;
};

// The package and entry of a package location, repeated "/" made one; nothing for a disk
// location or a package that does not open.
std::optional<PackageEntry> InPackage(std::string_view location) {
    auto parsed = Package::ParseUrl(location);
    if (!parsed) return std::nullopt;
    auto package = Package::Open(parsed->package);
    if (!package) return std::nullopt;
    std::string entry;
    for (char c : parsed->entry) {
        if (c != '/' || (!entry.empty() && entry.back() != '/')) entry += c;
    }
    return PackageEntry{std::move(*package), std::move(entry)};
}

}  // namespace

bool FileExists(std::string_view location) {
    if (Package::ParseUrl(location)) {
        auto found = InPackage(location);
        return found && found->package->Contains(found->entry);
    }
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(location), ec);
}

bool DirectoryExists(std::string_view location) {
    if (Package::ParseUrl(location)) {
        auto found = InPackage(location);
        if (!found) return false;
        std::string prefix = found->entry.ends_with('/') ? found->entry : found->entry + "/";
        for (const std::string& entry : found->package->Entries()) {
            if (entry.starts_with(prefix)) return true;
        }
        return false;
    }
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::path(location), ec);
}

std::expected<Bytes, std::string> ReadFile(std::string_view location) {
    if (Package::ParseUrl(location)) {
        auto found = InPackage(location);
        if (!found) return std::unexpected("package not found: " + std::string(location));
        return found->package->Read(found->entry);
    }
    std::ifstream in(std::filesystem::path(location), std::ios::binary);
    if (!in) return std::unexpected("file not found: " + std::string(location));
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected("cannot read file: " + std::string(location));
    return bytes;
}

}  // namespace moon::detail
