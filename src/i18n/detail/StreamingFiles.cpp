/*
 * Answers whether a file or folder exists and reads whole files, for locations that are either
 * package URLs or disk paths. The two existence checks parse the location first: a package URL
 * goes through Canonical and InPackage to an opened package and a cleaned entry name, and anything
 * else is asked of the file system. ReadFile only cleans the location and leaves the choice of
 * source to Package::ReadLocation.
 */
#include "i18n/detail/StreamingFiles.h"

#include <filesystem>
#include <memory>
#include <optional>

#include "engine/Package.h"

namespace moon::detail {

namespace {

// The shared pointer keeps the package alive while a caller looks through its entries.
struct PackageEntry {
    std::shared_ptr<const Package> package;
    std::string entry;
};

// A package location's entry with repeated "/" made one; a disk location as it is.
std::string Canonical(std::string_view location) {
    auto parsed = Package::ParseUrl(location);
    if (!parsed) return std::string(location);
    std::string url(location.substr(0, location.size() - parsed->entry.size()));
    for (char c : parsed->entry) {
        if (c != '/' || (!url.empty() && url.back() != '/')) url += c;
    }
    return url;
}

// The package and entry of a package location; nothing for a disk location or a package
// that does not open.
std::optional<PackageEntry> InPackage(std::string_view location) {
    auto parsed = Package::ParseUrl(Canonical(location));
    if (!parsed) return std::nullopt;
    auto package = Package::Open(parsed->package);
    if (!package) return std::nullopt;
    return PackageEntry{std::move(*package), std::move(parsed->entry)};
}

}  // namespace

bool FileExists(std::string_view location) {
    if (Package::ParseUrl(location)) {
        auto found = InPackage(location);
        return found && found->package->Contains(found->entry);
    }
    // With an error code the check does not throw on a file system error; it answers false.
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(location), ec);
}

bool DirectoryExists(std::string_view location) {
    if (Package::ParseUrl(location)) {
        auto found = InPackage(location);
        if (!found) return false;
        // The closing slash keeps a mere name prefix from matching: "replacePic/" does not match
        // the entry "replacePic2/a.png".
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
    return Package::ReadLocation(Canonical(location));
}

}  // namespace moon::detail
