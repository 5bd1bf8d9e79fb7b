/*
 * Builds the whole list of zip entries first, sorts it, then hands each entry to libzip as a data
 * source; the reading, compressing and writing happen inside zip_close. Resources go through a
 * callback that loads and scrambles one file when libzip opens it, while generated texts are
 * scrambled in place and passed as buffers. libzip holds plain pointers to both, so the entries
 * and readers must stay put until the archive is closed or discarded. On an early return the
 * archive's owner discards it.
 */
#include "packer/PackageWriter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <zip.h>

#include "common/FirstUtil.h"

namespace moon::tools {

namespace {

constexpr std::string_view ASSETS = "assets/";
// 1980-01-01 00:00:00, the first moment a zip can date: day 1, month 1, year 0.
constexpr zip_uint16_t FIXED_DOS_TIME = 0;
// A DOS date holds the day in bits 0 to 4, the month in bits 5 to 8 and the years since 1980 above
// them, so this is 33.
constexpr zip_uint16_t FIXED_DOS_DATE = (1 << 5) | 1;
// A plain file, rw-r--r--, as a Unix zip tool records it.
constexpr zip_uint32_t FILE_ATTRIBUTES = static_cast<zip_uint32_t>(S_IFREG | 0644) << 16;

// One resource, handed to libzip as a source that reads the file only when libzip
// comes to its entry and lets it go right after.
class ResourceReader {
public:
    // Keeps references and a view, not copies: the source, the file record and the key text must
    // outlive the reader.
    ResourceReader(const ContentSource& source, const SourceFile& file, std::string_view scrambleKey)
        : m_source(source), m_file(file), m_scrambleKey(scrambleKey) {
        zip_error_init(&m_error);
    }
    ~ResourceReader() { zip_error_fini(&m_error); }
    ResourceReader(const ResourceReader&) = delete;
    ResourceReader& operator=(const ResourceReader&) = delete;

    // Why the last open failed, in the packer's words; empty when none did.
    [[nodiscard]] const std::string& failure() const { return m_failure; }

    // libzip takes a plain function and a pointer, so this static member turns the pointer back
    // into the reader given to zip_source_function.
    static zip_int64_t Callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        return static_cast<ResourceReader*>(self)->Handle(data, length, command);
    }

private:
    zip_int64_t Handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            case ZIP_SOURCE_OPEN: {
                auto bytes = m_source.ReadBytes(m_file);
                if (!bytes) return Fail(bytes.error());
                // Scrambles the complete file in place before the first read, so the chunks libzip
                // asks for need no key position of their own.
                if (!m_scrambleKey.empty()) {
                    if (auto scrambled = FirstUtil::SimpleXor(*bytes, m_scrambleKey); !scrambled) {
                        return Fail(scrambled.error());
                    }
                }
                m_bytes = std::move(*bytes);
                m_offset = 0;
                return 0;
            }
            case ZIP_SOURCE_READ: {
                // Hands out at most what is left: 10 bytes read through a 4-byte buffer go out as
                // 4, 4, 2 and then 0, which tells libzip the data has ended. An empty file skips
                // the memcpy, since its data pointer may be null.
                std::size_t count = std::min<std::size_t>(length, m_bytes.size() - m_offset);
                if (count > 0) std::memcpy(data, m_bytes.data() + m_offset, count);
                m_offset += count;
                return static_cast<zip_int64_t>(count);
            }
            case ZIP_SOURCE_CLOSE:
                // Swapping with an empty temporary gives the memory back now; clearing could keep
                // the capacity, and every reader lives until the zip is done.
                Bytes().swap(m_bytes);
                return 0;
            case ZIP_SOURCE_STAT: {
                // Yields null and sets m_error when libzip's buffer is too small for a zip_stat_t.
                auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &m_error);
                if (!stat) return -1;
                zip_stat_init(stat);
                // The size comes from the scan and is the same with or without a key, so
                // scrambling must not change the number of bytes.
                stat->size = m_file.size;
                stat->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&m_error, data, length);
            case ZIP_SOURCE_FREE:
                return 0;  // the writer owns the reader
            case ZIP_SOURCE_SUPPORTS:
                return ZIP_SOURCE_SUPPORTS_READABLE;
            default:
                zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    // Records the failure twice: the text for WritePackage to return, and a libzip code so that
    // zip_close stops and fails.
    zip_int64_t Fail(std::string reason) {
        m_failure = std::move(reason);
        zip_error_set(&m_error, ZIP_ER_READ, 0);
        return -1;
    }

    const ContentSource& m_source;
    const SourceFile& m_file;
    std::string_view m_scrambleKey;
    zip_error_t m_error;
    std::string m_failure;
    Bytes m_bytes;
    // Bytes of m_bytes already handed out; it never passes m_bytes.size(), so the subtraction in
    // the read step cannot wrap.
    std::size_t m_offset = 0;
};

// One entry of the zip: a resource read when written, or bytes made beforehand.
struct Entry {
    std::string name;
    // When set, the entry is read through a ResourceReader and `bytes` stays empty.
    const SourceFile* file = nullptr;
    Bytes bytes;
    // Built-in resources are the engine's, which reads them as they are.
    bool plain = false;
};

struct ZipDiscarder {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

}  // namespace

std::expected<void, std::string> CheckScrambleKey(std::string_view key) {
    // Running the scrambler over no data tests the key alone, by the same rules that will apply to
    // real bytes.
    if (auto usable = FirstUtil::SimpleXor({}, key); !usable) return std::unexpected(usable.error());
    // Refuses "0" and "000" alike, while "10" passes because of its 1.
    if (key.find_first_not_of('0') == std::string_view::npos) {
        return std::unexpected("scrambling key: \"" + std::string(key) +
                               "\" is 0, which the launcher takes for unscrambled packed files");
    }
    return {};
}

std::expected<PackageSummary, std::string> WritePackage(const ContentSource& source, const std::filesystem::path& file,
                                                        std::string_view scrambleKey) {
    std::vector<Entry> entries;
    PackageSummary summary;
    for (const SourceFile* resource : source.Select(FileSet::Packed)) {
        entries.push_back({std::string(ASSETS) + resource->key, resource, {}});
        ++summary.packedFiles;
        summary.packedKB += static_cast<std::uint64_t>(resource->sizeKB());
    }
    entries.push_back({std::string(ASSETS) + "filelist.txt", nullptr, ToBytes(source.FileList(FileSet::Packed))});
    entries.push_back(
        {std::string(ASSETS) + "version.txt", nullptr, ToBytes("version=" + source.manifest().version + "\n")});
    for (const SettingsText& settings : source.settings()) {
        entries.push_back({std::string(ASSETS) + settings.name, nullptr, settings.bytes});
    }
    for (const SettingsText& resource : source.resources()) {
        entries.push_back({std::string(ASSETS) + "Resources/" + resource.name, nullptr, resource.bytes, true});
    }
    // Must come before the loop below, which gives libzip pointers into the entries. Capitals sort
    // first, so "assets/Resources/..." precedes "assets/filelist.txt".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    summary.entries = entries.size();

    // libzip reads every source during zip_close and tells each reader when it is freed,
    // so the readers (like the entries' bytes) outlive the archive.
    std::vector<std::unique_ptr<ResourceReader>> readers;
    int openError = 0;
    std::unique_ptr<zip_t, ZipDiscarder> archive(zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &openError));
    if (!archive) {
        // Without an archive there is only a number to go by; the text belongs to `error`, so it
        // is copied into `reason` before zip_error_fini.
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        std::string reason = "cannot create " + file.string() + ": " + zip_error_strerror(&error);
        zip_error_fini(&error);
        return std::unexpected(reason);
    }
    // Takes its text from the archive's last error, so it has to be called while the archive is
    // still open.
    auto zipFailure = [&](std::string_view what) {
        return std::unexpected("cannot " + std::string(what) + " " + file.string() + ": " +
                               zip_strerror(archive.get()));
    };

    for (Entry& entry : entries) {
        zip_source_t* data = nullptr;
        if (entry.file) {
            // Each reader is allocated on its own, so the address given to libzip stays valid when
            // the vector grows.
            readers.push_back(std::make_unique<ResourceReader>(source, *entry.file, scrambleKey));
            data = zip_source_function(archive.get(), ResourceReader::Callback, readers.back().get());
        } else {
            if (!scrambleKey.empty() && !entry.plain) {
                if (auto scrambled = FirstUtil::SimpleXor(entry.bytes, scrambleKey); !scrambled) {
                    return std::unexpected(scrambled.error());
                }
            }
            // The final 0 tells libzip not to free the buffer, which the entry owns.
            data = zip_source_buffer(archive.get(), entry.bytes.data(), entry.bytes.size(), 0);
        }
        if (!data) return zipFailure("add " + entry.name + " to");
        // Without the overwrite flag a second entry of the same name is an error, not a
        // replacement. On success the archive takes over the source; on failure it is still ours
        // to free.
        zip_int64_t index = zip_file_add(archive.get(), entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(data);
            return zipFailure("add " + entry.name + " to");
        }
        auto at = static_cast<zip_uint64_t>(index);
        // A fixed time and fixed attributes keep the moment of the run out of the zip.
        if (zip_file_set_dostime(archive.get(), at, FIXED_DOS_TIME, FIXED_DOS_DATE, 0) != 0 ||
            zip_file_set_external_attributes(archive.get(), at, 0, ZIP_OPSYS_UNIX, FILE_ATTRIBUTES) != 0 ||
            zip_set_file_compression(archive.get(), at, ZIP_CM_DEFLATE, 0) != 0) {
            return zipFailure("set the attributes of " + entry.name + " in");
        }
    }
    if (zip_close(archive.get()) != 0) {
        // A reader's own message names the real cause, where libzip would only report a read
        // error, so it goes first.
        for (const auto& reader : readers) {
            if (!reader->failure().empty()) return std::unexpected(reader->failure());
        }
        return zipFailure("write");
    }
    archive.release();  // zip_close freed it
    return summary;
}

}  // namespace moon::tools
