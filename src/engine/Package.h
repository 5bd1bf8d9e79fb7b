#pragma once
// The application package: the packed content shipped with the client, a zip file
// (or, during development, a directory with the same layout). Its entries are read in
// place, never extracted. It is addressed like a phone package: the package root URL
// is "jar:file://" + <package path> + "!/assets/", and an entry URL appends the entry's
// path below "assets/".
//
// Open packages are shared and cached by path; a package whose file changed on disk is
// opened again. A package held in memory (AddInMemory) is known by a name that no file
// needs to have. Reads may come from any thread.

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Bytes.h"

namespace moon {

class Package {
public:
    virtual ~Package() = default;

    // A zip file or a directory; the reason when it is missing, truncated or not a zip.
    [[nodiscard]] static std::expected<std::shared_ptr<const Package>, std::string> Open(
        const std::filesystem::path& path);

    // A package of `entries` (by entry name) that Open, and so every package URL, finds
    // under `name` from now on, before any file of that name.
    static std::shared_ptr<const Package> AddInMemory(const std::filesystem::path& name,
                                                      std::map<std::string, Bytes, std::less<>> entries);

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    // Entry names are paths inside the package with "/" separators ("assets/version.txt").
    [[nodiscard]] virtual bool Contains(std::string_view entry) const = 0;
    [[nodiscard]] virtual std::expected<Bytes, std::string> Read(std::string_view entry) const = 0;
    [[nodiscard]] virtual std::vector<std::string> Entries() const = 0;

    // "jar:file://" + path + "!/assets/".
    [[nodiscard]] static std::string RootUrl(const std::filesystem::path& package);

    struct Location {
        std::filesystem::path package;
        std::string entry;  // "assets/..."
    };
    // The package and entry a "jar:file://<package>!/<entry>" URL names; nothing for
    // other URLs.
    [[nodiscard]] static std::optional<Location> ParseUrl(std::string_view url);
    // The bytes at `location`: the entry a package URL names, or else the file of the disk
    // at that path; the reason when it is missing or cannot be read.
    [[nodiscard]] static std::expected<Bytes, std::string> ReadLocation(std::string_view location);

protected:
    explicit Package(std::filesystem::path path) : m_path(std::move(path)) {}

private:
    std::filesystem::path m_path;
};

}  // namespace moon
