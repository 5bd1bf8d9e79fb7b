#include "engine/Package.h"

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "engine/detail/DirectoryPackage.h"
#include "engine/detail/MemoryPackage.h"
#include "engine/detail/ZipPackage.h"

namespace moon {

namespace {

constexpr std::string_view URL_SCHEME = "jar:file://";
constexpr std::string_view ENTRY_SEPARATOR = "!/";

struct CachedPackage {
    std::filesystem::file_time_type modified;
    std::uintmax_t size = 0;
    std::shared_ptr<const Package> package;
};

std::mutex g_cacheMutex;
std::map<std::filesystem::path, CachedPackage> g_cache;
std::map<std::filesystem::path, std::shared_ptr<const Package>> g_inMemory;

}  // namespace

std::shared_ptr<const Package> Package::AddInMemory(const std::filesystem::path& name,
                                                    std::map<std::string, Bytes, std::less<>> entries) {
    auto package = std::make_shared<const detail::MemoryPackage>(name, std::move(entries));
    std::lock_guard lock(g_cacheMutex);
    g_inMemory[name] = package;
    return package;
}

std::expected<std::shared_ptr<const Package>, std::string> Package::Open(const std::filesystem::path& path) {
    {
        std::lock_guard lock(g_cacheMutex);
        if (auto held = g_inMemory.find(path); held != g_inMemory.end()) return held->second;
    }
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec).lexically_normal();
    if (ec || !std::filesystem::exists(absolute, ec)) {
        return std::unexpected("package not found: " + path.string());
    }
    if (std::filesystem::is_directory(absolute, ec)) {
        return std::shared_ptr<const Package>(std::make_shared<detail::DirectoryPackage>(absolute));
    }
    auto modified = std::filesystem::last_write_time(absolute, ec);
    auto size = std::filesystem::file_size(absolute, ec);
    std::lock_guard lock(g_cacheMutex);
    if (auto it = g_cache.find(absolute);
        it != g_cache.end() && it->second.modified == modified && it->second.size == size) {
        return it->second.package;
    }
    auto opened = detail::ZipPackage::Open(absolute);
    if (!opened) return std::unexpected(opened.error());
    g_cache[absolute] = {modified, size, *opened};
    return *opened;
}

std::string Package::RootUrl(const std::filesystem::path& package) {
    return std::string(URL_SCHEME) + package.string() + std::string(ENTRY_SEPARATOR) + "assets/";
}

std::optional<Package::Location> Package::ParseUrl(std::string_view url) {
    if (!url.starts_with(URL_SCHEME)) return std::nullopt;
    url.remove_prefix(URL_SCHEME.size());
    // The first "!/" splits the rest: "/data/game.zip!/assets/version.txt" gives "/data/game.zip"
    // and "assets/version.txt".
    auto separator = url.find(ENTRY_SEPARATOR);
    if (separator == std::string_view::npos) return std::nullopt;
    return Location{std::filesystem::path(url.substr(0, separator)),
                    std::string(url.substr(separator + ENTRY_SEPARATOR.size()))};
}

std::expected<Bytes, std::string> Package::ReadLocation(std::string_view location) {
    if (auto parsed = ParseUrl(location)) {
        auto package = Open(parsed->package);
        if (!package) return std::unexpected(package.error());
        return (*package)->Read(parsed->entry);
    }
    const std::filesystem::path path(location);
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("file not found: " + path.string());
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected("cannot read file: " + path.string());
    return bytes;
}

}  // namespace moon
