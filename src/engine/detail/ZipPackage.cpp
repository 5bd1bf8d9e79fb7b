/*
 * Reads entries out of a zip archive through libzip. Open makes the one archive handle that an
 * instance owns until its destructor, and Contains, Read and Entries share it. They hold the mutex
 * for as long as they use the handle, since libzip does not allow concurrent use of one archive.
 */
#include "engine/detail/ZipPackage.h"

#include <zip.h>

namespace moon::detail {

std::expected<std::shared_ptr<const Package>, std::string> ZipPackage::Open(const std::filesystem::path& file) {
    int errorCode = 0;
    // Checking consistency up front turns a truncated download into an error here,
    // not into a bad read later.
    zip* archive = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &errorCode);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        std::string reason = "cannot open package " + file.string() + ": " + zip_error_strerror(&error);
        zip_error_fini(&error);
        return std::unexpected(reason);
    }
    return std::make_shared<ZipPackage>(file, archive);
}

// zip_discard closes the archive without writing anything back.
ZipPackage::~ZipPackage() { zip_discard(m_archive); }

bool ZipPackage::Contains(std::string_view entry) const {
    std::lock_guard lock(m_mutex);
    return zip_name_locate(m_archive, std::string(entry).c_str(), 0) >= 0;
}

std::expected<Bytes, std::string> ZipPackage::Read(std::string_view entry) const {
    std::string name(entry);
    std::lock_guard lock(m_mutex);
    zip_int64_t index = zip_name_locate(m_archive, name.c_str(), 0);
    if (index < 0) return std::unexpected("package entry not found: " + name);
    zip_stat_t stat;
    // The size counts only when libzip marks it valid in stat.valid; the buffer below is sized
    // from it.
    if (zip_stat_index(m_archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        return std::unexpected("cannot read package entry " + name + ": " + zip_strerror(m_archive));
    }
    zip_file_t* file = zip_fopen_index(m_archive, static_cast<zip_uint64_t>(index), 0);
    if (!file) return std::unexpected("cannot read package entry " + name + ": " + zip_strerror(m_archive));
    Bytes bytes(stat.size);
    zip_int64_t read = bytes.empty() ? 0 : zip_fread(file, bytes.data(), bytes.size());
    // Reading on to the end makes libzip check the entry's CRC-32.
    std::uint8_t probe;
    // A read at the end gives 0. For a size of 10, reading 10 and then 0 means the entry is whole;
    // reading only 7 sets more to -1, and an 11th byte sets it to 1, and both are reported as
    // corrupt.
    zip_int64_t more = read == static_cast<zip_int64_t>(bytes.size()) ? zip_fread(file, &probe, 1) : -1;
    // The text is copied before zip_fclose, which frees the file and its error with it.
    std::string reason = (read < 0 || more != 0) ? std::string(zip_file_strerror(file)) : std::string();
    zip_fclose(file);
    if (read != static_cast<zip_int64_t>(bytes.size()) || more != 0) {
        return std::unexpected("corrupt package entry " + name + (reason.empty() ? "" : ": " + reason));
    }
    return bytes;
}

std::vector<std::string> ZipPackage::Entries() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> entries;
    zip_int64_t count = zip_get_num_entries(m_archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        if (const char* name = zip_get_name(m_archive, static_cast<zip_uint64_t>(i), 0); name && *name) {
            // A name ending in "/" is a directory. The test for an empty name above keeps back()
            // valid.
            if (std::string_view(name).back() != '/') entries.emplace_back(name);
        }
    }
    return entries;
}

}  // namespace moon::detail
