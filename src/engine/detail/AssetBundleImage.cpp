/*
 * Opens an asset bundle from a file mapping or from bytes in memory, checks its table of contents
 * and unpacks single entries. Both ways of opening set m_bytes first and then run ReadToc, which
 * fills m_entries; a caller gets an image only when that succeeds. Find and Unpack rest on those
 * checks: the sort order for the binary search, the sizes for slicing and allocating.
 */
#include "engine/detail/AssetBundleImage.h"

#include <fcntl.h>
#include <lz4.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/detail/AssetBundleFormat.h"
#include "engine/detail/AssetPayload.h"

namespace moon::detail {

namespace {

std::unexpected<std::string> Fail(std::string why) { return std::unexpected(std::move(why)); }

// ReadToc passes an empty name until the name itself has been checked, so unchecked bytes stay out
// of the message.
std::string EntryLabel(std::size_t index, std::string_view name) {
    return "entry " + std::to_string(index) + (name.empty() ? std::string() : " \"" + std::string(name) + "\"");
}

// The longest result, 0xffffffff, takes 11 bytes with its terminator, so the buffer holds any
// value.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

}  // namespace

// m_mapping is null for an image made by FromBytes. The mapping is also released here when ReadToc
// refuses a file, since OpenFile hands it to the image before that check.
AssetBundleImage::~AssetBundleImage() {
    if (m_mapping) ::munmap(m_mapping, m_mappingSize);
}

AssetBundleImage::OpenResult AssetBundleImage::OpenFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(std::string("cannot open: ") + std::strerror(errno));
    struct stat info {};
    // A directory can be opened read-only too, so the kind of file is checked before its size is
    // used.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Fail("not a regular file");
    }
    auto size = static_cast<std::size_t>(info.st_size);
    if (size < HEADER_BYTES) {
        ::close(fd);
        return Fail("the file of " + std::to_string(size) + " bytes is shorter than a bundle header");
    }
    void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // Saved at once because close may change errno.
    int mapError = errno;
    ::close(fd);
    if (mapping == MAP_FAILED) return Fail(std::string("cannot map the file: ") + std::strerror(mapError));

    std::shared_ptr<AssetBundleImage> image(new AssetBundleImage());
    image->m_mapping = mapping;
    image->m_mappingSize = size;
    image->m_bytes = {static_cast<const std::uint8_t*>(mapping), size};
    if (auto toc = image->ReadToc(); !toc) return std::unexpected(toc.error());
    return image;
}

AssetBundleImage::OpenResult AssetBundleImage::FromBytes(Bytes bytes) {
    std::shared_ptr<AssetBundleImage> image(new AssetBundleImage());
    image->m_owned = std::move(bytes);
    // The span is taken after the move so that it points at the member's own buffer, which the
    // entry names will point into.
    image->m_bytes = image->m_owned;
    if (auto toc = image->ReadToc(); !toc) return std::unexpected(toc.error());
    return image;
}

// Walks the header, then each TOC record, then the data ranges, and stops at the first thing that
// does not hold. Later checks rely on earlier ones, so their order matters. On failure m_entries
// may be partly filled; both callers then drop the image.
std::expected<void, std::string> AssetBundleImage::ReadToc() {
    const std::uint64_t size = m_bytes.size();
    if (size < HEADER_BYTES) return Fail("the " + std::to_string(size) + " bytes are shorter than a bundle header");
    if (std::memcmp(m_bytes.data(), BUNDLE_MAGIC.data(), BUNDLE_MAGIC.size()) != 0) {
        return Fail("not an asset bundle (wrong magic)");
    }
    auto version = LoadLittle<std::uint32_t>(m_bytes, HEADER_VERSION);
    if (version != FORMAT_VERSION) {
        return Fail("format version " + std::to_string(version) + "; this build reads version " +
                    std::to_string(FORMAT_VERSION));
    }
    auto flags = LoadLittle<std::uint32_t>(m_bytes, HEADER_FLAGS);
    if (flags & ~KNOWN_BUNDLE_FLAGS) return Fail("unknown bundle flags " + Hex(flags));
    auto declaredSize = LoadLittle<std::uint64_t>(m_bytes, HEADER_FILE_SIZE);
    if (declaredSize != size) {
        return Fail("the header says " + std::to_string(declaredSize) + " bytes but there are " + std::to_string(size) +
                    (declaredSize > size ? " (truncated)" : " (trailing bytes)"));
    }
    // Widened to 64 bits so that the products and sums below cannot wrap.
    std::uint64_t count = LoadLittle<std::uint32_t>(m_bytes, HEADER_COUNT);
    // Checked before anything is sized by it: the entries alone must fit the file.
    if (count > MAX_ASSET_COUNT || HEADER_BYTES + count * TOC_ENTRY_BYTES > size) {
        return Fail("the TOC claims " + std::to_string(count) + " entries, more than the file can hold");
    }
    const std::uint64_t namesStart = HEADER_BYTES + count * TOC_ENTRY_BYTES;
    std::uint64_t namesSize = LoadLittle<std::uint32_t>(m_bytes, HEADER_NAMES_SIZE);
    // The subtraction cannot wrap, because the check above has shown that namesStart is not past
    // size.
    if (namesSize > size - namesStart)
        return Fail("the name table of " + std::to_string(namesSize) + " bytes runs past the end");
    // With one entry and a name of 5 bytes, the names start at 32 + 40 = 72 and end at 77, so data
    // may start at 80.
    const std::uint64_t dataStart = AlignUp(namesStart + namesSize, DATA_ALIGNMENT);

    m_scene = (flags & BUNDLE_FLAG_SCENE) != 0;
    m_entries.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        auto record = m_bytes.subspan(HEADER_BYTES + i * TOC_ENTRY_BYTES, TOC_ENTRY_BYTES);
        std::uint64_t nameOffset = LoadLittle<std::uint32_t>(record, ENTRY_NAME_OFFSET);
        std::uint64_t nameLength = LoadLittle<std::uint32_t>(record, ENTRY_NAME_LENGTH);
        if (nameLength == 0 || nameLength > MAX_NAME_BYTES || nameOffset + nameLength > namesSize) {
            return Fail(EntryLabel(i, {}) + ": its name lies outside the name table");
        }
        std::string_view name(reinterpret_cast<const char*>(m_bytes.data() + namesStart + nameOffset), nameLength);
        if (!IsValidAssetName(name))
            return Fail(EntryLabel(i, {}) + ": its name is not a relative path that stays inside");
        // Strictly less, so an equal name is refused as well as one out of order; the binary
        // search in Find needs this.
        if (!m_entries.empty() && !(m_entries.back().name < name)) {
            return Fail(EntryLabel(i, name) + ": names are not sorted or appear twice");
        }
        auto kind = LoadLittle<std::uint16_t>(record, ENTRY_KIND);
        if (!IsKnownAssetKind(kind)) return Fail(EntryLabel(i, name) + ": unknown kind " + std::to_string(kind));
        auto entryFlags = LoadLittle<std::uint16_t>(record, ENTRY_FLAGS);
        if (entryFlags & ~KNOWN_ENTRY_FLAGS) return Fail(EntryLabel(i, name) + ": unknown flags " + Hex(entryFlags));
        if (LoadLittle<std::uint32_t>(record, ENTRY_RESERVED) != 0) {
            return Fail(EntryLabel(i, name) + ": a reserved field is not zero");
        }
        Entry entry{name,
                    static_cast<AssetKind>(kind),
                    (entryFlags & ENTRY_FLAG_LZ4) != 0,
                    LoadLittle<std::uint64_t>(record, ENTRY_DATA_OFFSET),
                    LoadLittle<std::uint64_t>(record, ENTRY_STORED_SIZE),
                    LoadLittle<std::uint64_t>(record, ENTRY_FULL_SIZE)};
        // The order counts: offset is known to be at most size before it is subtracted from it. An
        // entry without data may sit exactly at the end of the file.
        if (entry.offset % DATA_ALIGNMENT != 0 || entry.offset < dataStart || entry.offset > size ||
            entry.storedSize > size - entry.offset) {
            return Fail(EntryLabel(i, name) + ": its data at " + std::to_string(entry.offset) + " + " +
                        std::to_string(entry.storedSize) + " lies outside the data of the file");
        }
        if (entry.fullSize > MAX_ASSET_BYTES) {
            return Fail(EntryLabel(i, name) + ": claims " + std::to_string(entry.fullSize) +
                        " bytes, over the cap of " + std::to_string(MAX_ASSET_BYTES));
        }
        // For example, 10 stored bytes can claim at most 2550. A block larger than its payload is
        // refused too.
        if (entry.compressed) {
            // storedSize is at most the file size here, so the product cannot overflow.
            if (entry.fullSize == 0 || entry.storedSize == 0 || entry.storedSize > entry.fullSize ||
                entry.fullSize > entry.storedSize * LZ4_MAX_EXPANSION) {
                return Fail(EntryLabel(i, name) + ": an LZ4 block of " + std::to_string(entry.storedSize) +
                            " bytes cannot hold " + std::to_string(entry.fullSize));
            }
        } else if (entry.fullSize != entry.storedSize) {
            return Fail(EntryLabel(i, name) + ": a raw entry whose full size differs from its stored size");
        }
        m_entries.push_back(entry);
    }

    std::vector<const Entry*> byOffset;
    byOffset.reserve(m_entries.size());
    for (const auto& entry : m_entries) {
        // Entries without data take no room, so one may share its offset with another entry.
        if (entry.storedSize > 0) byOffset.push_back(&entry);
    }
    std::sort(byOffset.begin(), byOffset.end(), [](const Entry* a, const Entry* b) { return a->offset < b->offset; });
    for (std::size_t i = 1; i < byOffset.size(); ++i) {
        // With the ranges in offset order, comparing neighbours is enough to find an overlap. Data
        // of 20 bytes at 80 ends at 100, so a next entry at 96 is refused and one at 112 passes.
        if (byOffset[i - 1]->offset + byOffset[i - 1]->storedSize > byOffset[i]->offset) {
            return Fail("the data of \"" + std::string(byOffset[i - 1]->name) + "\" and \"" +
                        std::string(byOffset[i]->name) + "\" overlap");
        }
    }
    return {};
}

std::ptrdiff_t AssetBundleImage::Find(std::string_view name) const {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), name,
                               [](const Entry& entry, std::string_view n) { return entry.name < n; });
    if (it == m_entries.end() || it->name != name) return -1;
    return it - m_entries.begin();
}

// The entry must come from this image, since its offset and sizes are used without a second check.
// A raw entry is copied out, so the result does not depend on the image's lifetime.
std::expected<Bytes, std::string> AssetBundleImage::Unpack(const Entry& entry) const {
    auto stored = m_bytes.subspan(entry.offset, entry.storedSize);
    if (!entry.compressed) return Bytes(stored.begin(), stored.end());
    // The TOC check bounds both sizes by MAX_ASSET_BYTES, well inside an int.
    Bytes full(entry.fullSize);
    int written =
        LZ4_decompress_safe(reinterpret_cast<const char*>(stored.data()), reinterpret_cast<char*>(full.data()),
                            static_cast<int>(entry.storedSize), static_cast<int>(entry.fullSize));
    // LZ4 returns a negative number for a malformed block and otherwise the bytes it wrote. A
    // block that ends early is refused as well, so no unwritten tail is passed on as data.
    if (written < 0 || static_cast<std::uint64_t>(written) != entry.fullSize) {
        return Fail("\"" + std::string(entry.name) + "\": its LZ4 block does not decode to " +
                    std::to_string(entry.fullSize) + " bytes");
    }
    return full;
}

}  // namespace moon::detail
