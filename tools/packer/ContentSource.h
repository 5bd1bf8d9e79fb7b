#pragma once
// A content source folder (the layout is in Packer.h), read and checked whole before
// anything is written.
//
// Reading refuses a folder that would make a bad package rather than packing around
// it: a link that leads outside the source folder or round in a loop, a file name the
// list format cannot carry (tab, carriage return, line feed, other control characters,
// bytes that are not UTF-8, a backslash), a file in settings/ the packer does not know
// (a misspelt name would otherwise be left out silently), a glob that matches no file.
// Resources are scanned for size and CRC-32 here and read again, and checked against
// the scan, when they are written. The bundles the manifest asks for (ContentBundles.h)
// are built here too, from folders scanned by the same rules, and join the resources
// under their keys ("Android/ui/village.ab"); a bundle whose key is a file of files/
// (or a folder of one, or the other way round) is refused. Built bundles stay in
// memory until they are written. Files are listed in key order, so every output made
// from one source is the same. Not thread-safe; one packer run owns it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Bytes.h"
#include "packer/PackManifest.h"

namespace moon::tools {

struct SourceFile {
    std::string key{};             // platform folder + "/" + path below files/ or bundle path
    std::filesystem::path file{};  // where the bytes are, links resolved; empty for a built bundle
    std::uint64_t size = 0;        // bytes
    std::uint32_t crc = 0;         // CRC-32 of the bytes
    bool packed = false;           // in the application package
    bool base = false;             // in basefilelist.txt
    bool baseLittle = false;       // in basefilelist_little.txt
    // A bundle the packer built: its bytes, which `file` does not hold. Shared, so a
    // report's copy of the list does not copy the bundles.
    std::shared_ptr<const Bytes> built{};

    // Kilobytes rounded up: 1 byte is 1 KB, an empty file 0 KB.
    [[nodiscard]] int sizeKB() const { return static_cast<int>((size + 1023) / 1024); }
};

// A settings file packed at the package root (a text, or the loading background), or a
// built-in resource.
struct SettingsText {
    std::string name;  // "gameDefine.txt", "Langs/en/FirstLang.txt", "Loading/bg_loading.png"
    Bytes bytes;
};

// A bundle the source's manifest made, for the report.
struct SourceBundle {
    std::string key;                        // as in the file lists: "Android/ui/village.ab"
    std::size_t assets = 0;
    std::vector<std::string> dependencies;  // bundle paths below the platform folder
};

struct SourceOptions {
    std::string version{};            // not empty: replaces the manifest's, checked the same way
    std::filesystem::path signKey{};  // the PEM private key the script bundles are signed with; empty: none
};

// Which files a list or a count takes.
enum class FileSet { All, Packed, Base, BaseLittle };

class ContentSource {
public:
    [[nodiscard]] static std::expected<ContentSource, std::string> Read(const std::filesystem::path& folder,
                                                                        const SourceOptions& options = {});

    [[nodiscard]] const std::filesystem::path& folder() const { return m_folder; }  // canonical
    [[nodiscard]] const PackManifest& manifest() const { return m_manifest; }
    // Resources and built bundles, in key order.
    [[nodiscard]] const std::vector<SourceFile>& files() const { return m_files; }
    [[nodiscard]] const std::vector<SourceBundle>& bundles() const { return m_bundles; }
    // What was read all the same but is likely not what was meant.
    [[nodiscard]] const std::vector<std::string>& warnings() const { return m_warnings; }
    [[nodiscard]] const std::vector<SettingsText>& settings() const { return m_settings; }
    // The built-in resources, named by their path below resources/, in walk order.
    [[nodiscard]] const std::vector<SettingsText>& resources() const { return m_resources; }
    // settings/check.txt; empty when there is none.
    [[nodiscard]] const Bytes& checkList() const { return m_checkList; }

    [[nodiscard]] std::vector<const SourceFile*> Select(FileSet set) const;
    // The file list of the set: "{key}\t{crc}\t{sizeKB}\n" per file, in key order.
    [[nodiscard]] std::string FileList(FileSet set) const;
    // The file's bytes now, refused when they are no longer the ones scanned; a built
    // bundle's bytes.
    [[nodiscard]] std::expected<Bytes, std::string> ReadBytes(const SourceFile& file) const;

    // Why `name` cannot be a list key or package entry name, or nothing when it can.
    [[nodiscard]] static std::optional<std::string> CheckEntryName(std::string_view name);

private:
    ContentSource() = default;
    [[nodiscard]] std::expected<void, std::string> ReadSettings();
    [[nodiscard]] std::expected<void, std::string> ReadLanguageSettings(const std::filesystem::path& langs);
    [[nodiscard]] std::expected<void, std::string> ReadLoadingSettings(const std::filesystem::path& loading);
    // settings/replacePic: the pictures a translated build swaps in, by name.
    [[nodiscard]] std::expected<void, std::string> ReadReplacementPictures(const std::filesystem::path& pictures);
    [[nodiscard]] std::expected<void, std::string> ReadBundles(const std::filesystem::path& signKey);
    [[nodiscard]] std::expected<void, std::string> ReadResources();

    std::filesystem::path m_folder;
    PackManifest m_manifest;
    std::vector<SourceFile> m_files;
    std::vector<SourceBundle> m_bundles;
    std::vector<std::string> m_warnings;
    std::vector<SettingsText> m_settings;
    std::vector<SettingsText> m_resources;
    Bytes m_checkList;
};

}  // namespace moon::tools
