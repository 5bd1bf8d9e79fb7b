// packer: turns a content source folder into an application package and/or one version
// of a content server's tree, and prints what it wrote. Exit 0 on success; 1 with a
// "packer: ..." line on stderr when the source is refused or an output cannot be
// written; 2 for a bad command line.
#include <cstdint>
#include <expected>
#include <iostream>
#include <string>
#include <string_view>

#include "common/CommandLine.h"
#include "packer/Packer.h"

namespace {

using moon::tools::PackOptions;
using moon::tools::PackReport;

// The options, or the status to exit with at once.
std::expected<PackOptions, int> Parse(int argc, char** argv) {
    moon::CommandLine line("packer", "Turns a content source folder into an application package and one version\n"
                                     "of a content server's tree.");
    CLI::App& app = line.app();
    PackOptions pack;
    app.add_option("--source", pack.source, "the content source folder (manifest.json, settings/, files/)")
        ->type_name("DIR")
        ->required();
    line.AddVersionWithValue(pack.version, "with V: the content version, instead of the manifest's;\n"
                                           "alone: print the program's version and exit")
        ->type_name("[V]");
    app.add_option("--package", pack.package, "write the application package to this zip")->type_name("OUT.zip");
    app.add_option("--server", pack.server, "write the version into this content server root")->type_name("ROOT");
    app.add_option("--scramble-key", pack.scrambleKey, "scramble every packed entry with this key text")
        ->type_name("K");
    app.add_option("--sign-key", pack.signKey, "sign the script bundles with this Ed25519 private key (PEM)")
        ->type_name("KEY.pem");
    if (auto exit = line.Parse(argc, argv)) return std::unexpected(*exit);
    return pack;
}

// Reports a finished run: results go to stdout and warnings to stderr. The bundle, package and
// server parts appear only when the report holds them, so a run that wrote only a package prints
// no server line.
void Print(const PackOptions& options, const PackReport& report) {
    std::cout << "packer: " << options.source.string() << ": version " << report.version << ", platform "
              << report.platform << ", " << report.files.size() << " files\n";
    for (const auto& file : report.files) {
        // The marks are independent of each other, so one file can show several, as in "12 KB
        // packed  base".
        std::cout << "  " << file.key << "\t" << file.sizeKB() << " KB" << (file.packed ? "  packed" : "")
                  << (file.base ? "  base" : "") << (file.baseLittle ? "  baseLittle" : "") << "\n";
    }
    if (!report.bundles.empty()) {
        std::size_t count = report.bundles.size();
        std::cout << "packer: built " << count << (count == 1 ? " bundle\n" : " bundles\n");
        for (const auto& bundle : report.bundles) {
            std::cout << "  " << bundle.key << "\t" << bundle.assets << (bundle.assets == 1 ? " asset" : " assets");
            // The first dependency brings the lead-in and later ones only a comma: a and b print
            // as ", needs a, b", and an empty list prints nothing.
            for (std::size_t i = 0; i < bundle.dependencies.size(); ++i) {
                std::cout << (i == 0 ? ", needs " : ", ") << bundle.dependencies[i];
            }
            std::cout << "\n";
        }
        // Inside the bundle branch, so a signing key is mentioned only when the report lists
        // bundles.
        if (!options.signKey.empty()) {
            std::cout << "packer: script bundles signed with " << options.signKey.string() << "\n";
        }
    }
    // The optional is tested before it is dereferenced, as is the server part below.
    if (report.package) {
        const auto& package = *report.package;
        std::cout << "packer: wrote " << options.package.string() << ": " << package.entries << " entries, "
                  << package.packedFiles << " packed files, " << package.packedKB << " KB"
                  << (options.scrambleKey.empty() ? "" : ", scrambled") << "\n";
    }
    if (report.server) {
        const auto& server = *report.server;
        std::cout << "packer: wrote " << options.server.string() << ":";
        for (const auto& root : server.roots) std::cout << " " << root << "/";
        // The file count and size are per root, so " each" is added once there is more than one:
        // two languages with 10 files print as "10 files, ... each", though 20 were written.
        std::cout << " with " << server.files << " files, " << server.totalKB << " KB"
                  << (server.roots.size() > 1 ? " each" : "") << "; base " << server.baseFiles << ", base little "
                  << server.baseLittleFiles << "; version.txt names " << report.version << "\n";
    }
    // Warnings do not change the exit code; main still returns 0 after printing them.
    for (const auto& warning : report.warnings) std::cerr << "packer: warning: " << warning << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    auto pack = Parse(argc, argv);
    if (!pack) return pack.error();
    auto report = moon::tools::Pack(*pack);
    if (!report) {
        std::cerr << "packer: " << report.error() << "\n";
        return 1;
    }
    Print(*pack, *report);
    return 0;
}
