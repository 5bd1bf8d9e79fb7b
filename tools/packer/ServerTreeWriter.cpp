/*
 * Lays a content source out as files on disk, in two steps that the caller orders.
 * WriteVersionFolder fills the folder it is given directly, with no staging of its own, and adds
 * up its summary as it goes. WriteServerRootFiles then replaces the two root files through
 * StagedPath. In both, the first error ends the work and is passed up, and what is already in
 * place stays there.
 */
#include "packer/ServerTreeWriter.h"

#include "shared/Files.h"
#include "packer/StagedPath.h"

namespace moon::tools {

namespace {

namespace fs = std::filesystem;

std::expected<void, std::string> WriteText(const fs::path& file, std::string_view text) {
    return WriteFileBytes(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::expected<void, std::string> WriteStaged(const fs::path& file, std::span<const std::uint8_t> bytes) {
    StagedPath staged(file);
    // On this early return the StagedPath destructor removes the partial file, and the old file at
    // the target is left as it was.
    if (auto written = WriteFileBytes(staged.path(), bytes); !written) return written;
    return staged.Commit();
}

}  // namespace

std::expected<ServerSummary, std::string> WriteVersionFolder(const ContentSource& source, const fs::path& folder) {
    const PackManifest& manifest = source.manifest();
    ServerSummary summary;
    std::vector<fs::path> roots;
    // roots and summary.roots are filled in step: the first holds paths to write to, the second
    // names relative to the server root. Version "1.0.0" with languages en and de gives folder/en
    // and folder/de, listed as "1.0.0/en" and "1.0.0/de".
    if (manifest.languages.empty()) {
        roots.push_back(folder);
        summary.roots.push_back(manifest.version);
    }
    for (const std::string& code : manifest.languages) {
        roots.push_back(folder / code);
        summary.roots.push_back(manifest.version + "/" + code);
    }

    const std::pair<const char*, std::string> lists[] = {
        {"filelist.txt", source.FileList(FileSet::All)},
        {"basefilelist.txt", source.FileList(FileSet::Base)},
        {"basefilelist_little.txt", source.FileList(FileSet::BaseLittle)},
    };
    for (const fs::path& root : roots) {
        if (auto made = CreateFolders(root); !made) return std::unexpected(made.error());
        for (const auto& [name, text] : lists) {
            if (auto written = WriteText(root / name, text); !written) return std::unexpected(written.error());
        }
    }
    // Each file is read once and written into every root.
    for (const SourceFile& file : source.files()) {
        auto bytes = source.ReadBytes(file);
        if (!bytes) return std::unexpected(bytes.error());
        for (const fs::path& root : roots) {
            // A key may hold subfolders, so the parent folder is made for each target.
            fs::path target = root / file.key;
            if (auto made = CreateFolders(target.parent_path()); !made) return std::unexpected(made.error());
            if (auto written = WriteFileBytes(target, *bytes); !written) return std::unexpected(written.error());
        }
        // Counted once per source file, outside the loop over roots: 10 files in two languages
        // count as 10, not 20.
        ++summary.files;
        summary.totalKB += static_cast<std::uint64_t>(file.sizeKB());
        summary.baseFiles += file.base ? 1 : 0;
        summary.baseLittleFiles += file.baseLittle ? 1 : 0;
    }
    return summary;
}

std::expected<void, std::string> WriteServerRootFiles(const ContentSource& source, const fs::path& root) {
    // A failure here returns before version.txt is touched, so it goes on naming the earlier
    // version.
    if (auto written = WriteStaged(root / "check.txt", source.checkList()); !written) return written;
    return WriteStaged(root / "version.txt", ToBytes(source.manifest().version + "\n"));
}

}  // namespace moon::tools
