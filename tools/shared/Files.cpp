/*
 * Whole-file reading and writing through C streams, with folder creation and a path test through
 * std::filesystem. Expected failures come back as text naming the path, with the reason taken from
 * errno for stream calls and from an error_code for filesystem calls. A unique_ptr closes the
 * stream on early returns.
 */
#include "shared/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace moon::tools {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads errno, so call it straight after the failing call, before anything else can change it.
std::unexpected<std::string> Failure(std::string_view what, const std::filesystem::path& path) {
    return std::unexpected("cannot " + std::string(what) + " " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

std::expected<Bytes, std::string> ReadFileBytes(const std::filesystem::path& path) {
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return std::unexpected("cannot read " + path.string() + ": " + ec.message());
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return Failure("read", path);
    // The size is fixed before reading, so bytes appended meanwhile are left out.
    Bytes bytes(size);
    if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        if (std::ferror(file.get())) return Failure("read", path);
        return std::unexpected("cannot read " + path.string() + ": it shrank while it was read");
    }
    return bytes;
}

std::expected<void, std::string> WriteFileBytes(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> bytes) {
    // Opening already empties an existing file, so a later failure leaves it truncated or partly
    // written.
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) return Failure("write", path);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        return Failure("write", path);
    }
    // fclose flushes, and a full disk often shows only here.
    if (std::fclose(file.release()) != 0) return Failure("write", path);
    return {};
}

std::expected<void, std::string> CreateFolders(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected("cannot create " + folder.string() + ": " + ec.message());
    return {};
}

bool LiesUnder(const std::filesystem::path& path, const std::filesystem::path& folder) {
    // Comparing whole elements keeps /a/bc out of /a/b, which a text prefix would let in.
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

}  // namespace moon::tools
