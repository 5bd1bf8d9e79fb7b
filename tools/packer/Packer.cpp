/*
 * Runs one packing job in three stages: check the options, source and output paths; write each
 * requested output to a staged path; then commit them. Nothing is committed until both outputs
 * have been written, so an error in either writer returns before a final name is touched. The
 * order of the commits matters too, because the server's root files refer to the version folder.
 */
#include "packer/Packer.h"

#include <algorithm>

#include "shared/Files.h"
#include "packer/StagedPath.h"

namespace moon::tools {

namespace {

namespace fs = std::filesystem;

// The output as an absolute path with links in its existing part resolved, refused
// when it lies inside the source folder.
std::expected<fs::path, std::string> OutputPath(const fs::path& output, const ContentSource& source,
                                                std::string_view what) {
    std::error_code ec;
    fs::path absolute = fs::absolute(output, ec);
    // The second call is skipped after an error because it would reset `ec` and hide the first
    // failure. weakly_canonical accepts a path whose last parts do not exist yet.
    fs::path resolved = ec ? fs::path() : fs::weakly_canonical(absolute, ec);
    if (ec) return std::unexpected("cannot resolve the " + std::string(what) + " path " + output.string());
    // Tests the resolved path, so an output reached through a link into the source is refused as
    // well.
    if (LiesUnder(resolved, source.folder())) {
        return std::unexpected("the " + std::string(what) + " " + output.string() +
                               " lies inside the source folder, which the next run would pack");
    }
    return resolved;
}

}  // namespace

std::expected<PackReport, std::string> Pack(const PackOptions& options) {
    if (options.package.empty() && options.server.empty()) {
        return std::unexpected("nothing to write: name a package, a server root or both");
    }
    if (!options.scrambleKey.empty()) {
        if (options.package.empty()) return std::unexpected("a scramble key only applies to a package");
        // Tried before the source is read, so a bad key fails at once and not after every bundle
        // has been built.
        if (auto usable = CheckScrambleKey(options.scrambleKey); !usable) return std::unexpected(usable.error());
    }
    auto source = ContentSource::Read(options.source, {.version = options.version, .signKey = options.signKey});
    if (!source) return std::unexpected(source.error());
    const PackManifest& manifest = source->manifest();

    fs::path packageFile;
    fs::path serverRoot;
    if (!options.package.empty()) {
        auto file = OutputPath(options.package, *source, "package");
        if (!file) return std::unexpected(file.error());
        std::error_code ec;
        // A path that does not exist yet gives false here and passes.
        if (fs::is_directory(*file, ec)) return std::unexpected("the package " + file->string() + " is a folder");
        packageFile = *file;
    }
    if (!options.server.empty()) {
        auto root = OutputPath(options.server, *source, "server root");
        if (!root) return std::unexpected(root.error());
        // The reverse of the test in OutputPath: with the source at "/cdn/content", a server root
        // of "/cdn" passes there and is refused here.
        if (LiesUnder(source->folder(), *root)) {
            return std::unexpected("the source folder lies inside the server root " + options.server.string());
        }
        serverRoot = *root;
        // Committing the version replaces its whole folder. For root "cdn" and version 1.0.0,
        // "cdn/1.0.0/app.zip" is refused while "cdn/app.zip" is fine.
        if (!packageFile.empty() && LiesUnder(packageFile, serverRoot / manifest.version)) {
            return std::unexpected("the package " + options.package.string() +
                                   " lies inside the version folder the server tree replaces");
        }
    }

    PackReport report;
    report.version = manifest.version;
    report.platform = manifest.platform;
    report.files = source->files();
    report.bundles = source->bundles();
    report.warnings = source->warnings();
    // Declared outside the blocks below so that both staged outputs are still there for the
    // commits at the end.
    std::optional<StagedPath> package;
    std::optional<StagedPath> version;
    if (!packageFile.empty()) {
        // The temporary name lies beside the final one, so the parent folder has to exist before
        // staging.
        if (auto made = CreateFolders(packageFile.parent_path()); !made) return std::unexpected(made.error());
        package.emplace(packageFile);
        auto written = WritePackage(*source, package->path(), options.scrambleKey);
        if (!written) return std::unexpected(written.error());
        report.package = *written;
    }
    if (!serverRoot.empty()) {
        if (auto made = CreateFolders(serverRoot); !made) return std::unexpected(made.error());
        version.emplace(serverRoot / manifest.version);
        auto written = WriteVersionFolder(*source, version->path());
        if (!written) return std::unexpected(written.error());
        report.server = *written;
        // The launcher looks for the script bundle in a server list before it accepts it.
        bool hasLuaMain = std::any_of(report.files.begin(), report.files.end(), [](const SourceFile& file) {
            // The name may stand anywhere in the key, so "Android/lua/lua_main.ab" and a
            // language's "Android/lua/en/lua_main.ab" both count.
            return file.key.find(LUA_MAIN_BUNDLE) != std::string::npos;
        });
        if (!hasLuaMain) {
            report.warnings.push_back("no file named " + std::string(LUA_MAIN_BUNDLE) +
                                      ": the launcher refuses a server file list without it");
        }
    }

    // Renaming starts only here, with all the bulk writing behind it. The package goes first, so
    // it is already in place if the version's commit then fails.
    if (package) {
        if (auto done = package->Commit(); !done) return std::unexpected(done.error());
    }
    if (version) {
        if (auto done = version->Commit(); !done) return std::unexpected(done.error());
        // Has to follow the commit: run earlier, a failed rename would leave version.txt naming a
        // folder that is not there.
        if (auto done = WriteServerRootFiles(*source, serverRoot); !done) return std::unexpected(done.error());
    }
    return report;
}

}  // namespace moon::tools
